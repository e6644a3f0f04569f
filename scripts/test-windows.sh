#!/usr/bin/env bash
# Runs the command line's end-to-end tests against build-windows/tessary.exe under Wine: the test
# program of the Linux build (build/tests/test_cli, from scripts/test.sh) with TESSARY_PROGRAM
# naming the Windows program (from scripts/build-windows.sh). Extra arguments go to the test
# program (--gtest_filter=..., say).
set -euo pipefail
cd "$(dirname "$0")/.."

# A Wine prefix of the build's own, no Mono or Gecko installers, no debug noise.
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PATH="/usr/lib/wine:$PATH"  # Debian's wine64 keeps its programs there

# One server for the whole run (each start then costs well under a second instead of several),
# ended when the run ends, however it ends.
wineserver -p
trap 'wineserver -k 2> /dev/null || true' EXIT
wine64 build-windows/tessary.exe --version > /dev/null  # the first start creates the prefix

TESSARY_PROGRAM="wine64 $PWD/build-windows/tessary.exe" build/tests/test_cli "$@"
