#!/usr/bin/env bash
# Sets up and builds with warnings as errors, then runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh -DTESSARY_WERROR=ON -DTESSARY_TESTS=ON
ctest --test-dir build --output-on-failure -j"$(nproc)"
