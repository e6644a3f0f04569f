#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the library and the command line, with the
# compile commands of build/ (made by scripts/setup.sh); fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build/compile_commands.json ]] || { echo "no build/compile_commands.json: run scripts/setup.sh" >&2; exit 1; }
mapfile -t files < <(git ls-files 'tessary/*.cpp' 'cli/*.cpp' | grep -v '_windows\.cpp$')
printf '%s\n' "${files[@]}" | xargs -P"$(nproc)" -n1 clang-tidy -p build --quiet \
  --extra-arg=-Wno-unknown-warning-option  # the build is g++'s, whose -Wno-restrict clang lacks
