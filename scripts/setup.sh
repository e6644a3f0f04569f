#!/usr/bin/env bash
# Installs whatever scripts/packages.txt lists and this machine lacks, then configures and builds
# into build/ (extra arguments go to CMake). What it installs and builds is told on standard
# error, so that standard output is left to whatever runs after it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
cmake --build build -j"$(nproc)" >&2
