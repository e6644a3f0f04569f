#!/usr/bin/env bash
# Draws the window as it looks with examples/vendas_com_erros.csv analysed, its issues list open,
# and saves it as docs/screenshot.png; then its preview at twice the size on a screen of 1600 by
# 1000 (QT_SCALE_FACTOR=2: 800 by 500 for the window, smaller than its first size), as
# docs/screenshot-2x.png. Runs under Xvfb (a real X display, no window manager, so no title bar)
# and falls back to Qt's offscreen platform where xvfb-run is missing.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default: build, set up by scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

if [[ ! -f "$build/build.ninja" ]]; then
  if [[ "$build" == build ]]; then
    bash scripts/setup.sh
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  fi
fi
cmake --build "$build" --target tessary-screenshot

helper="$build/gui/tessary-screenshot"
example=examples/vendas_com_erros.csv
mkdir -p docs
if command -v xvfb-run > /dev/null; then
  xvfb-run -a -s "-screen 0 1100x780x24" "$helper" --issues "$example" docs/screenshot.png
  # The window fits itself to the screen's free area.
  QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1600x1000x24" "$helper" "$example" docs/screenshot-2x.png
else
  QT_QPA_PLATFORM=offscreen "$helper" --issues "$example" docs/screenshot.png
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 "$helper" "$example" docs/screenshot-2x.png 800x500
fi
echo "docs/screenshot.png docs/screenshot-2x.png"
