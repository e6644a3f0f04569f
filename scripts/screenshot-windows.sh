#!/usr/bin/env bash
# Draws the Windows build of the window under Wine, as it looks with examples/clientes.csv
# analysed, and saves it as docs/windows.png: the window's screenshot program
# (gui/screenshot_main.cpp) cross-built like tessary-gui.exe and run from a copy of the zip's
# folder (so that it loads the DLLs and plugins the zip holds), on Xvfb. Run
# `bash scripts/build-windows.sh --gui` first.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-windows
[[ -f "$out/tessary-windows.zip" ]] ||
  { echo "screenshot-windows: run bash scripts/build-windows.sh --gui first" >&2; exit 1; }
cmake --build "$out" --target tessary-screenshot

run="$out/screenshot"
rm -rf "$run"
cp -r "$out/tessary-windows" "$run"
cp "$out/gui/tessary-screenshot.exe" "$run/"

# A Wine prefix of its own (the command line's tests keep theirs without a display), no Mono or
# Gecko installers, no debug noise; its server lives as long as the display.
export WINEPREFIX="$PWD/$out/wine-gui" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PATH="/usr/lib/wine:$PATH"  # Debian's wine64 keeps its programs there
mkdir -p "$WINEPREFIX" docs
# shellcheck disable=SC2016  # expanded by the inner shell
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  wineserver -p
  trap "wineserver -k 2> /dev/null || true" EXIT
  wine64 "$1" examples/clientes.csv docs/windows.png' _ "$run/tessary-screenshot.exe"
echo "docs/windows.png"
