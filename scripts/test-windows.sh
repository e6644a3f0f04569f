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
# Wine turns the arguments' bytes into the program's UTF-16 by the locale's character set: the
# tests pass UTF-8 names, which in the C locale (a machine with no LANG) arrive garbled.
export LC_ALL=C.UTF-8

# One server for the whole run (each start then costs well under a second instead of several),
# ended when the run ends, however it ends.
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2> /dev/null || true' EXIT
# The first start creates the prefix, with some chatter of Wine's own.
wine64 build-windows/tessary.exe --version > /dev/null 2> build-windows/wine-start.log ||
  { cat build-windows/wine-start.log >&2; exit 1; }

TESSARY_PROGRAM="wine64 $PWD/build-windows/tessary.exe" build/tests/test_cli "$@"
