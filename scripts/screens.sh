#!/usr/bin/env bash
# Screenshots of the window as a window manager frames it, on small screens: under Xvfb with
# openbox, tessary-gui is started with examples/vendas_com_erros.csv and the whole screen is
# saved, title bar included. docs/screen-1024x600.png (scale 1), docs/screen-1366x768-1.5x.png
# (QT_SCALE_FACTOR 1.5) and docs/screen-1600x1000-2x.png (2). scripts/screenshot.sh draws the
# issues tab with its summary.
# Usage: scripts/screens.sh [BUILD_DIR]   (default: build, set up by scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target tessary-gui
example=examples/vendas_com_erros.csv
mkdir -p docs

# shot SCREEN SCALE OUTPUT: the screen after the window has analysed the example.
shot() {
  local screen=$1 scale=$2 output=$3
  # A display number nobody else uses, as Xvfb itself picks it.
  local number_file display
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$number_file" &
  local xvfb=$!
  for _ in $(seq 50); do [[ -s $number_file ]] && break; sleep 0.2; done
  display=":$(tr -d '[:space:]' <"$number_file")"
  rm -f "$number_file"
  DISPLAY=$display openbox &
  local wm=$!
  sleep 1
  DISPLAY=$display QT_SCALE_FACTOR=$scale "$build/tessary-gui" "$example" &
  local window=$!
  # Once the window is there and has analysed the file (the machine may be busy).
  DISPLAY=$display timeout 60 xdotool search --sync --name Tessary >/dev/null
  sleep 3
  DISPLAY=$display import -window root "$output"
  kill "$window" "$wm" "$xvfb"
  wait "$window" "$wm" "$xvfb" 2>/dev/null || true
}

shot 1024x600 1 docs/screen-1024x600.png
shot 1366x768 1.5 docs/screen-1366x768-1.5x.png
shot 1600x1000 2 docs/screen-1600x1000-2x.png
echo docs/screen-1024x600.png docs/screen-1366x768-1.5x.png docs/screen-1600x1000-2x.png
