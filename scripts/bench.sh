#!/usr/bin/env bash
# Benchmarks: a Release build in build-bench/, the in-process benchmarks (Google Benchmark,
# medians of 5 repetitions), then whole-process timings of the command line on the generated
# 10 MB files, with medians and peak resident memory.
#
#   scripts/bench.sh [BENCHMARK ARGS...]
#
# Arguments go to both benchmark programs (for example --benchmark_filter=standard).
# Environment: TESSARY_BIN times another build of the program (default build-bench/tessary);
# BENCH_RUNS sets the whole-process runs per command (default 10).
# These machines are shared and noisy: compare ratios from one run, not figures across runs.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=${BENCH_RUNS:-10}

say() { printf '\n== %s\n' "$*"; }

say "Configuring and building (Release) in build-bench/"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_BENCH=ON \
  -DTESSARY_TESTS=OFF -DTESSARY_GUI=OFF -DTESSARY_WERROR=OFF >/dev/null || exit 1
# Target by target, so that one that does not build leaves the others runnable.
failed=()
for target in gen_input peak_rss tessary bench_inspect bench_export; do
  cmake --build "$build" -j2 --target "$target" >"$build/build-$target.log" 2>&1 ||
    failed+=("$target")
done
for target in "${failed[@]}"; do
  echo "did not build: $target (see build-bench/build-$target.log)"
done

built() { [[ -x "$1" ]] && ! printf '%s\n' "${failed[@]}" | grep -qx "$(basename "$1")"; }

gen="$build/bench/gen_input"
if ! built "$gen"; then
  echo "gen_input did not build: nothing to run" >&2
  exit 1
fi
say "Inputs (deterministic; checked against pinned checksums)"
"$gen" --verify || { echo "the generated inputs are not as pinned" >&2; exit 1; }

status=0
for bench in bench_inspect bench_export; do
  say "$bench (median of 5 repetitions; bytes_per_second is per input byte)"
  if built "$build/bench/$bench"; then
    "$build/bench/$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      "$@" || status=1
  else
    echo "skipped: $bench did not build"
  fi
done

bin=${TESSARY_BIN:-$build/tessary}
if [[ ! -x "$bin" ]] || { [[ -z ${TESSARY_BIN:-} ]] && ! built "$bin"; }; then
  say "Whole-process timing skipped: no program at $bin"
  exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tessary-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
"$gen" "$tmp" >/dev/null || exit 1

# Peak RSS in KiB of one run of the command: GNU time when it is there, else our own wrapper.
if /usr/bin/time -f %M true >/dev/null 2>&1; then
  rss_tool=(/usr/bin/time -f %M)
  rss_name="GNU time"
elif built "$build/bench/peak_rss"; then
  rss_tool=("$build/bench/peak_rss")
  rss_name="bench/peak_rss (wait4)"
else
  rss_tool=()
  rss_name="none"
fi
peak_kib() {
  [[ ${#rss_tool[@]} -gt 0 ]] || { echo "?"; return; }
  "${rss_tool[@]}" "$@" 2>"$tmp/rss" >/dev/null
  tail -n 1 "$tmp/rss"
}

# Median wall time in seconds of `runs` runs; `prepare` (a file to delete) runs before each.
median_seconds() {
  local prepare=$1
  shift
  if command -v hyperfine >/dev/null; then
    local args=(--warmup 1 --runs "$runs" --shell=none --style none --export-json "$tmp/h.json"
      --output=null)
    [[ -n $prepare ]] && args+=(--prepare "rm -f $prepare")
    hyperfine "${args[@]}" "$*" >/dev/null 2>&1 || { echo "?"; return; }
    awk -F': ' '/"median"/ { gsub(/,/, "", $2); print $2; exit }' "$tmp/h.json"
  else
    local times=() i start end
    for ((i = 0; i <= runs; i++)); do
      [[ -n $prepare ]] && rm -f "$prepare"
      start=$(date +%s%N)
      "$@" >/dev/null 2>&1 || { echo "?"; return; }
      end=$(date +%s%N)
      ((i > 0)) && times+=($((end - start)))  # the first run is a warm-up
    done
    printf '%s\n' "${times[@]}" | sort -n |
      awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
             printf "%.6f\n", m / 1e9 }'
  fi
}

timer="hyperfine"
command -v hyperfine >/dev/null || timer="date +%s%N loop"
say "Whole process: $bin (median of $runs runs after a warm-up, by $timer; peak RSS by $rss_name)"
printf '%-9s %-22s %10s %9s %10s\n' file job median_s MB/s peak_MiB
for name in standard wide sparse; do
  file="$tmp/$name.csv"
  bytes=$(stat -c %s "$file")
  jobs=("inspect|" "xlsx|$tmp/out.xlsx" "csv-neutralize|$tmp/out.csv" "floor: sha256sum|")
  for job in "${jobs[@]}"; do
    label=${job%%|*}
    out=${job#*|}
    case $label in
      inspect) cmd=("$bin" "$file") ;;
      xlsx) cmd=("$bin" "$file" --out "$out") ;;
      csv-neutralize) cmd=("$bin" "$file" --out "$out" --format csv --neutralize-formulas) ;;
      *) cmd=(sha256sum "$file") ;;
    esac
    # One checked run first: a valid file must give status 0 and write its output.
    [[ -n $out ]] && rm -f "$out"
    if ! "${cmd[@]}" >/dev/null 2>"$tmp/err" || { [[ -n $out ]] && [[ ! -s $out ]]; }; then
      printf '%-9s %-22s failed: %s\n' "$name" "$label" "$(head -c 200 "$tmp/err")"
      status=1
      continue
    fi
    seconds=$(median_seconds "$out" "${cmd[@]}")
    [[ -n $out ]] && rm -f "$out"
    kib=$(peak_kib "${cmd[@]}")
    [[ -n $out ]] && rm -f "$out"
    awk -v f="$name" -v j="$label" -v s="$seconds" -v b="$bytes" -v k="$kib" 'BEGIN {
      rate = (s + 0 > 0) ? sprintf("%.1f", b / s / 1e6) : "?"
      if (s + 0 > 0) s = sprintf("%.3f", s)
      mib = (k ~ /^[0-9]+$/) ? sprintf("%.1f", k / 1024) : "?"
      printf "%-9s %-22s %10s %9s %10s\n", f, j, s, rate, mib }'
  done
done
exit $status
