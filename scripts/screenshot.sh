#!/usr/bin/env bash
# Draws the window as it looks with examples/vendas_com_erros.csv analysed, its issues list open,
# and saves it as docs/screenshot.png. Runs under Xvfb (a real X display, no window manager, so no title bar)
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

helper=("$build/gui/tessary-screenshot" --issues examples/vendas_com_erros.csv docs/screenshot.png)
mkdir -p docs
if command -v xvfb-run > /dev/null; then
  xvfb-run -a -s "-screen 0 1100x780x24" "${helper[@]}"
else
  QT_QPA_PLATFORM=offscreen "${helper[@]}"
fi
echo "docs/screenshot.png"
