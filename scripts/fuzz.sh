#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz and runs each in turn for a fixed time, starting from its seeds in fuzz/corpus/.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   SECONDS  run time per target (default 60)
#   TARGET   fuzz_<name>, a file fuzz/<TARGET>.cpp (default: every target)
# The repository's corpus is only read: new inputs go to build-fuzz/corpus/<target>/, and a
# crashing input to build-fuzz/crashes/. The first crash stops the script with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
(($# > 0)) && shift
targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARY_FUZZ=ON -DTESSARY_TESTS=OFF -DTESSARY_GUI=OFF -DTESSARY_WERROR=ON > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

# Undefined behaviour stops the run like a crash. The inputs are small, so a 16 MiB quarantine
# still holds the memory freed by many runs for use-after-free detection, and fresh pages are not
# faulted in for every allocation (that alone costs a third of the speed on virtual machines).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"

mkdir -p build-fuzz/crashes
printf '%-20s %12s %10s %14s\n' target executions exec/s corpus
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target" "fuzz/corpus/$target"
  log="build-fuzz/$target.log"
  if ! "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" \
      "build-fuzz/corpus/$target" "fuzz/corpus/$target" > "$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "$target: failed; the input is in build-fuzz/crashes/, the log in $log" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  corpus=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'corp: [^ ]+' | cut -d' ' -f2)
  printf '%-20s %12s %10s %14s\n' "$target" "$runs" "$speed" "${corpus:-?}"
done
