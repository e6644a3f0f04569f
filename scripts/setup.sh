#!/usr/bin/env bash
# Installs whatever scripts/packages.txt lists and this machine lacks, then configures and builds
# into build/ (extra arguments go to CMake).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
cmake --build build -j"$(nproc)"
