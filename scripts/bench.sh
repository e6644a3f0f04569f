#!/usr/bin/env bash
# Benchmarks: a Release build in build-bench/; the outputs checked against pinned digests; the
# in-process benchmarks (Google Benchmark, medians of 5 repetitions); then whole-process runs of
# the command line on the generated 10 MB files, interleaved with the floor programs of bench/
# and with the peers (Miller), as median CPU times, with the ratios the program is held to; the
# start-up beside a C++ "hello"; the inspection's cost per MB from 10 KB to 10 MB; and the
# exports of the two worst cases with their peak memory against what an export may take.
#
#   scripts/bench.sh [BENCHMARK ARGS...]
#
# Arguments go to both benchmark programs (for example --benchmark_filter=standard).
# Environment: TESSARY_BIN times another build of the program (default build-bench/tessary);
# BENCH_RUNS sets the whole-process rounds (default 11); MLR names Miller (default mlr);
# BENCH_CAPS the builds with the vector forms capped, timed beside it (default "avx2 none":
# build-bench-avx2/ and build-bench-none/, what processors without AVX-512 or AVX2 get);
# BENCH_BASE=REV builds that revision's bench_inspect too (build-bench-base/, from git archive)
# and times the phases of both, before and after, in the same interleaved rounds under each form.
# These machines are shared and noisy: compare ratios from one run, not figures across runs.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
rounds=${BENCH_RUNS:-11}
mlr=${MLR:-mlr}

say() { printf '\n== %s\n' "$*"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf((a + 0 > 0 && b + 0 > 0) ? "%.2f" : "?", a / b) }'; }

say "Installing the peers timed beside the program ([bench] of scripts/packages.txt)"
bash "$root/scripts/install-packages.sh" bench || echo "could not install them: their ratios are skipped"

say "Configuring and building (Release) in build-bench/"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_BENCH=ON \
  -DTESSARY_TESTS=OFF -DTESSARY_GUI=OFF -DTESSARY_WERROR=OFF >/dev/null || exit 1
# Target by target, so that one that does not build leaves the others runnable.
failed=()
for target in gen_input runs floor hello tessary bench_inspect bench_export; do
  cmake --build "$build" -j2 --target "$target" >"$build/build-$target.log" 2>&1 ||
    failed+=("$target")
done
for target in "${failed[@]}"; do
  echo "did not build: $target (see build-bench/build-$target.log)"
done

# The program with the vector forms capped at build time (TESSARY_MAX_VECTOR_FORM).
read -ra caps <<<"${BENCH_CAPS-avx2 none}"
declare -A capped=()
for cap in "${caps[@]}"; do
  dir="$root/build-bench-$cap"
  if cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF \
    -DTESSARY_GUI=OFF -DTESSARY_WERROR=OFF -DTESSARY_MAX_VECTOR_FORM="$cap" >/dev/null &&
    cmake --build "$dir" -j2 --target tessary >"$dir/build.log" 2>&1; then
    capped[$cap]="$dir/tessary"
  else
    echo "did not build: the program capped at $cap (see build-bench-$cap/build.log)"
  fi
done

# The base revision's phase benchmarks, for the phases before and after.
base_rev=${BENCH_BASE:-}
base_bench=""
if [[ -n $base_rev ]]; then
  base_dir="$root/build-bench-base"
  rm -rf "$base_dir/src"
  mkdir -p "$base_dir/src"
  if git -C "$root" archive "$base_rev" | tar -x -C "$base_dir/src" &&
    cmake -S "$base_dir/src" -B "$base_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTESSARY_BENCH=ON -DTESSARY_TESTS=OFF -DTESSARY_GUI=OFF -DTESSARY_WERROR=OFF >/dev/null &&
    cmake --build "$base_dir/build" -j2 --target bench_inspect >"$base_dir/build.log" 2>&1; then
    base_bench="$base_dir/build/bench/bench_inspect"
  else
    echo "did not build: bench_inspect of $base_rev (see build-bench-base/build.log)"
  fi
fi

built() { [[ -x "$1" ]] && ! printf '%s\n' "${failed[@]}" | grep -qx "$(basename "$1")"; }

gen="$build/bench/gen_input"
if ! built "$gen"; then
  echo "gen_input did not build: nothing to run" >&2
  exit 1
fi
say "Inputs (deterministic; checked against pinned checksums)"
"$gen" --verify || { echo "the generated inputs are not as pinned" >&2; exit 1; }

bin=${TESSARY_BIN:-$build/tessary}
if [[ ! -x "$bin" ]] || { [[ -z ${TESSARY_BIN:-} ]] && ! built "$bin"; }; then
  echo "no program at $bin: nothing to run" >&2
  exit 1
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tessary-bench-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
"$gen" "$tmp" >/dev/null || exit 1

# The report, the CSV export and the worksheet of every input, and the exports with PT decimal
# columns, as SHA-256 digests of the bytes this program has always written for them: a change
# that alters a single byte shows here, before anything is timed. The capped builds must write
# the same bytes.
say "Outputs (checked against pinned digests before timing)"
pins=(
  "standard report 874c91e90dddc18829d96a610b5e866d76f9deda2a732fe1d08b0f3bba1133cf"
  "standard csv 9c74a3d59b4e31593d3ae7b958e35cf66d2eba6a1523458cb95f8727f9ab1516"
  "standard sheet 1e07eaa5b0bd6f9a75460324eb10070e3a959061e7f3b311406cf7fd50f1355b"
  "standard csv-decimals 1893876a511b9c7d6cb0dded21b8729a7dbe92117c08b0f92633c7d7aaf861b3"
  "standard sheet-decimals 0b048f46f1b316154f28a7a326a6a8274e66334a518c8737cc2f4c81cf7fd6c7"
  "wide report 9e9ca49ceb370a9bbaf34f115ff97411cc120c220b32ee91da1dd7877ac689cf"
  "wide csv d1665832ef91108b0ba744beb80a807b96dcfc8b3b5eb3e54878cdc54ece7127"
  "wide sheet f423a2d76e309f15ae50d68643d0b8376f9e085f8f821d7e21f792098e0b99be"
  "sparse report a30455d22d96898f597e44814f1debebd4a054671eadc0640d734368835ecb07"
  "sparse csv 8aa62e6a676f38292e4b219ede8d7789aa559277483eaab7e80ca1a7f92d06e0"
  "sparse sheet cd82d4270398883759a3ca20b46fb4d1753c0f9d61b49e3d6af52b46622b59a0"
)
decimals=(--decimal-column valor --decimal-column saldo --output-delimiter semicolon)
output_digest() {  # PROGRAM NAME WHAT: the digest of that output of that input
  local program=$1 file="$tmp/$2.csv" out="$tmp/pin.out" extra=()
  rm -f "$out"
  case $3 in
    *-decimals) extra=("${decimals[@]}") ;;
  esac
  case $3 in
    report) "$program" "$file" ;;
    csv*) "$program" "$file" --out "$out" --format csv --neutralize-formulas "${extra[@]}" \
      >/dev/null && cat "$out" ;;
    sheet*) "$program" "$file" --out "$out" "${extra[@]:0:4}" >/dev/null &&
      unzip -p "$out" xl/worksheets/sheet1.xml ;;
  esac | sha256sum | cut -c1-64
}
status=0
for pin in "${pins[@]}"; do
  read -r name what want <<<"$pin"
  differs=()
  for build_name in full "${!capped[@]}"; do
    program=$bin
    [[ $build_name != full ]] && program=${capped[$build_name]}
    got=$(output_digest "$program" "$name" "$what")
    [[ $got == "$want" ]] || differs+=("$build_name: $got")
  done
  if ((${#differs[@]} == 0)); then
    printf '%-9s %-15s as pinned (builds: full %s)\n' "$name" "$what" "${!capped[*]}"
  else
    printf '%-9s %-15s DIFFERS: %s\n' "$name" "$what" "${differs[*]}"
    status=1
  fi
done
if ((status != 0)); then
  echo "outputs differ from the pinned ones: nothing is timed" >&2
  exit 1
fi

for bench in bench_inspect bench_export; do
  say "$bench (median of 5 repetitions; bytes_per_second is per input byte)"
  if built "$build/bench/$bench"; then
    "$build/bench/$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      "$@" || status=1
  else
    echo "skipped: $bench did not build"
  fi
done

# The phases of the base revision and of this tree, in rounds that alternate which goes first:
# each run of a program times decode, parse and checks on the three files under one vector form
# (each form the processor has), CPU time per iteration.
if [[ -n $base_bench ]] && built "$build/bench/bench_inspect"; then
  say "Phases before ($base_rev) and after: median CPU ms of $rounds interleaved rounds, and the median of the rounds' own ratios"
  phases='^(decode|parse|checks)/(standard|wide|sparse)/'
  times="$tmp/phase-times"
  : >"$times"
  for ((round = 0; round < rounds; ++round)); do
    sides=(before after)
    ((round % 2)) && sides=(after before)
    for form in portable avx2 avx512; do
      for side in "${sides[@]}"; do
        program=$build/bench/bench_inspect
        [[ $side == before ]] && program=$base_bench
        if ! out=$("$program" --vector-form="$form" --benchmark_filter="$phases" \
          --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null); then
          echo "the phases did not run: $side, $form"
          status=1
          continue
        fi
        # The first line names the form taken: another means the processor lacks this one.
        awk -F, -v form="$form" -v side="$side" '
          NR == 1 { if ($0 != "vector form: " form) exit; next }
          $1 ~ /^"/ { name = $1; gsub(/"|\/real_time/, "", name); print form, name, side, $4 }' \
          <<<"$out" >>"$times"
      done
    done
  done
  median() {  # FORM NAME SIDE
    awk -v f="$1" -v n="$2" -v s="$3" '$1 == f && $2 == n && $3 == s { print $4 }' "$times" |
      sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.3f", (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'
  }
  # The median of each round's own ratio, after/before: the load moves both runs of a round.
  paired() {  # FORM NAME
    awk -v f="$1" -v n="$2" '$1 == f && $2 == n {
        if ($3 == "before") b[nb++] = $4; else a[na++] = $4 }
      END { for (i = 0; i < na && i < nb; ++i) if (b[i] > 0) print a[i] / b[i] }' "$times" |
      sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.2f", (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'
  }
  printf '%-9s %-16s %10s %10s %7s %7s\n' form phase before_ms after_ms ratio paired
  for form in portable avx2 avx512; do
    for phase in decode parse checks; do
      for name in standard wide sparse; do
        before=$(median "$form" "$phase/$name" before)
        after=$(median "$form" "$phase/$name" after)
        [[ -z $before || -z $after ]] && continue
        printf '%-9s %-16s %10s %10s %7s %7s\n' "$form" "$phase/$name" "$before" "$after" \
          "$(ratio "$after" "$before")" "$(paired "$form" "$phase/$name")"
      done
    done
  done
fi

# Whole-process runs, interleaved round by round (bench/runs), CPU time (user + system) medians.
# floor: read + SHA-256 + UTF-8 validation of the same file (bench/floor.cpp). The workbook's
# reference is the inspection plus the floor of its own work: ISA-L level 1 (with CRC-32) over
# the same worksheet XML, the SHA-256 of the result and the write, which is `floor --deflate`
# less `floor --read` of the XML. The CSV export's floor is the inspection's floor plus a copy
# of its output through a reused buffer, its SHA-256 and its write: `floor --copy` less
# `floor --read` of the exported CSV.
# The median over rounds of one round's ratio NUMERATOR / (FLOOR + PLUS - MINUS), each argument
# the CPU times of one command, round by round: the load of a round moves all of them together.
paired_ratio() {  # NUMERATOR FLOOR [PLUS MINUS]
  awk -v n="$1" -v f="$2" -v p="${3:-}" -v m="${4:-}" 'BEGIN {
      k = split(n, a); split(f, b); split(p, c); split(m, d)
      for (i = 1; i <= k; ++i) if (b[i] + c[i] - d[i] > 0) print a[i] / (b[i] + c[i] - d[i]) }' |
    sort -g | awk '{ v[NR] = $1 } END { printf(NR ? "%.2f" : "?", (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2) }'
}
have_mlr=0
command -v "$mlr" >/dev/null && have_mlr=1
say "Whole process: median CPU s of $rounds interleaved rounds after a warm-up; load average $(cut -d' ' -f1-3 /proc/loadavg)"
((have_mlr)) || echo "($mlr not found: the peer ratios are skipped; it is in [bench] of scripts/packages.txt)"
printf '%-9s %-16s %9s %9s %9s\n' file job cpu_s wall_s peak_MiB
for name in standard wide sparse; do
  file="$tmp/$name.csv"
  "$bin" "$file" --out "$tmp/sheet.xlsx" >/dev/null && unzip -p "$tmp/sheet.xlsx" xl/worksheets/sheet1.xml >"$tmp/sheet.xml"
  rm -f "$tmp/sheet.xlsx" "$tmp/export.csv"
  "$bin" "$file" --out "$tmp/export.csv" --format csv --neutralize-formulas >/dev/null
  labels=(floor inspect csv-neutralize xlsx floor-read-xml floor-deflate-xml floor-read-csv
    floor-copy-csv)
  cmds=("$build/bench/floor" "$file"
    ::: "$bin" "$file"
    ::: "$bin" "$file" --out "$tmp/out.csv" --format csv --neutralize-formulas
    ::: "$bin" "$file" --out "$tmp/out.xlsx"
    ::: "$build/bench/floor" --read "$tmp/sheet.xml"
    ::: "$build/bench/floor" --deflate "$tmp/sheet.xml" --out "$tmp/floor.deflate"
    ::: "$build/bench/floor" --read "$tmp/export.csv"
    ::: "$build/bench/floor" --copy "$tmp/export.csv" --out "$tmp/floor.csv")
  for cap in "${!capped[@]}"; do
    labels+=("inspect-$cap")
    cmds+=(::: "${capped[$cap]}" "$file")
  done
  if ((have_mlr)); then
    labels+=(mlr-check mlr-cat-crlf)
    # As a user normalising a file would run it: CR LF output into a file.
    # shellcheck disable=SC2016  # the inner shell expands them
    cmds+=(::: "$mlr" --icsv check "$file"
      ::: sh -c 'exec "$0" --icsv --ocsv --ors crlf cat "$1" >"$2"' "$mlr" "$file" "$tmp/mlr.csv")
  fi
  mapfile -t results < <("$build/bench/runs" "$rounds" "${cmds[@]}")
  declare -A cpu=() each=()
  for i in "${!labels[@]}"; do
    read -r c w k rest <<<"${results[$i]:-failed}"
    [[ $c == failed ]] && status=1
    cpu[${labels[$i]}]=$c
    each[${labels[$i]}]=$rest
    awk -v f="$name" -v j="${labels[$i]}" -v c="$c" -v w="$w" -v k="$k" 'BEGIN {
      if (c == "failed") { printf "%-9s %-16s failed\n", f, j; exit }
      printf "%-9s %-16s %9.4f %9.4f %9.1f\n", f, j, c, w, k / 1024 }'
  done
  xlsx_ref=$(awk -v i="${cpu[inspect]}" -v d="${cpu[floor-deflate-xml]}" -v r="${cpu[floor-read-xml]}" \
    'BEGIN { printf "%.6f", i + d - r }')
  csv_floor=$(awk -v f="${cpu[floor]}" -v c="${cpu[floor-copy-csv]}" -v r="${cpu[floor-read-csv]}" \
    'BEGIN { printf "%.6f", f + c - r }')
  printf '%-9s ratios: inspect/floor %s (target <= 1.5); xlsx/(inspect + deflate floor) %s (<= 1.2)' \
    "$name" "$(ratio "${cpu[inspect]}" "${cpu[floor]}")" "$(ratio "${cpu[xlsx]}" "$xlsx_ref")"
  printf '; csv export/(floor + copy floor) %s (<= 1.5)' "$(ratio "${cpu[csv-neutralize]}" "$csv_floor")"
  printf '; round by round: inspect/floor %s, csv export/(floor + copy floor) %s' \
    "$(paired_ratio "${each[inspect]}" "${each[floor]}")" \
    "$(paired_ratio "${each[csv-neutralize]}" "${each[floor]}" "${each[floor-copy-csv]}" \
      "${each[floor-read-csv]}")"
  if ((have_mlr)); then
    printf '; mlr check/inspect %s (>= 10); mlr cat/csv export %s (>= 12)' \
      "$(ratio "${cpu[mlr-check]}" "${cpu[inspect]}")" \
      "$(ratio "${cpu[mlr-cat-crlf]}" "${cpu[csv-neutralize]}")"
  fi
  for cap in "${!capped[@]}"; do
    printf '; inspect %s/full %s (<= %s)' "$cap" "$(ratio "${cpu[inspect-$cap]}" "${cpu[inspect]}")" \
      "$([[ $cap == avx2 ]] && echo 1.2 || echo 1.6)"
  done
  printf '\n'
  unset cpu each
done

# Start-up: the program's --version beside a C++ "hello" built with the same flags
# (bench/hello.cpp), and the inspection of a one-line file (a header, its delimiter given, as
# detection needs more lines) beside --version.
say "Start-up: median CPU s of $((rounds * 3)) interleaved rounds"
printf 'id,name\r\n' >"$tmp/one-line.csv"
labels=(hello version one-line)
mapfile -t results < <("$build/bench/runs" $((rounds * 3)) "$build/bench/hello" \
  ::: "$bin" --version ::: "$bin" "$tmp/one-line.csv" --delimiter comma)
declare -A cpu=()
printf '%-16s %9s %9s %9s\n' job cpu_s wall_s peak_MiB
for i in "${!labels[@]}"; do
  read -r c w k rest <<<"${results[$i]:-failed}"
  [[ $c == failed ]] && status=1
  cpu[${labels[$i]}]=$c
  awk -v j="${labels[$i]}" -v c="$c" -v w="$w" -v k="$k" 'BEGIN {
    if (c == "failed") { printf "%-16s failed\n", j; exit }
    printf "%-16s %9.4f %9.4f %9.1f\n", j, c, w, k / 1024 }'
done
printf 'ratios: --version/hello %s (target <= 1.15); one-line inspection/--version %s (<= 1.2)\n' \
  "$(ratio "${cpu[version]}" "${cpu[hello]}")" "$(ratio "${cpu[one-line]}" "${cpu[version]}")"
unset cpu

# Scaling: the inspection of the standard file's first 10 KB, 100 KB and 1 MB (cut after a
# whole line) and of the whole 10 MB; the cost per MB between 100 KB and 1 MB is held to twice
# that between 1 and 10 MB.
say "Scaling: inspection, median CPU s of $rounds interleaved rounds"
sizes=(10000 100000 1000000)
cmds=()
for size in "${sizes[@]}"; do
  head -c "$size" "$tmp/standard.csv" | sed '$d' >"$tmp/first-$size.csv"
  cmds+=("$bin" "$tmp/first-$size.csv" :::)
done
cmds+=("$bin" "$tmp/standard.csv")
mapfile -t results < <("$build/bench/runs" "$rounds" "${cmds[@]}")
printf '%-10s %9s %9s %9s\n' bytes cpu_s wall_s peak_MiB
declare -a scale_bytes=() scale_cpu=()
for i in "${!results[@]}"; do
  if ((i < ${#sizes[@]})); then
    bytes=$(stat -c %s "$tmp/first-${sizes[$i]}.csv")
  else
    bytes=$(stat -c %s "$tmp/standard.csv")
  fi
  read -r c w k rest <<<"${results[$i]:-failed}"
  [[ $c == failed ]] && status=1
  scale_bytes+=("$bytes")
  scale_cpu+=("$c")
  awk -v b="$bytes" -v c="$c" -v w="$w" -v k="$k" 'BEGIN {
    if (c == "failed") { printf "%-10s failed\n", b; exit }
    printf "%-10s %9.4f %9.4f %9.1f\n", b, c, w, k / 1024 }'
done
per_mb() {  # FROM TO: CPU ms per MB between two of the sizes above
  awk -v c0="${scale_cpu[$1]}" -v c1="${scale_cpu[$2]}" -v b0="${scale_bytes[$1]}" \
    -v b1="${scale_bytes[$2]}" 'BEGIN { printf "%.2f", (c1 - c0) * 1e3 / ((b1 - b0) / 1e6) }'
}
small=$(per_mb 1 2)
large=$(per_mb 2 3)
printf 'ms per MB: 100 KB to 1 MB %s, 1 MB to 10 MB %s; ratio %s (target <= 2)\n' "$small" \
  "$large" "$(ratio "$small" "$large")"

# The worst cases of an export (bench/input.h): semicolon-delimited, every field an empty cell of
# the workbook, or every field a PT decimal to rewrite (all 256 columns named). Their memory is
# held to 4 times the file and 30 MiB, as every export's.
say "Worst cases: median CPU s of $rounds interleaved rounds; peak memory against 4 x file + 30 MiB"
printf '%-13s %-16s %9s %9s %9s %9s\n' file job cpu_s wall_s peak_MiB limit_MiB
for name in empty_columns pt_decimals; do
  file="$tmp/$name.csv"
  opts=(--delimiter semicolon)
  if [[ $name == pt_decimals ]]; then
    for c in $(seq 1 256); do opts+=(--decimal-column "c$c"); done
  fi
  labels=(inspect csv xlsx)
  cmds=("$bin" "$file" --delimiter semicolon
    ::: "$bin" "$file" "${opts[@]}" --out "$tmp/out.csv" --format csv
    ::: "$bin" "$file" "${opts[@]}" --out "$tmp/out.xlsx")
  mapfile -t results < <("$build/bench/runs" "$rounds" "${cmds[@]}")
  limit=$(($(stat -c %s "$file") * 4 + (30 << 20)))
  for i in "${!labels[@]}"; do
    read -r c w k rest <<<"${results[$i]:-failed}"
    [[ $c == failed ]] && status=1
    awk -v f="$name" -v j="${labels[$i]}" -v c="$c" -v w="$w" -v k="$k" -v l="$limit" 'BEGIN {
      if (c == "failed") { printf "%-13s %-16s failed\n", f, j; exit }
      printf "%-13s %-16s %9.4f %9.4f %9.1f %9.1f %s\n", f, j, c, w, k / 1024, l / 1048576,
        (k * 1024 <= l ? "within" : "OVER") }'
  done
done
# The window's analysis (offscreen): Return on the path until the totals are shown and the window
# is drawn, against inspect_file of the same standard file in the same process, repetitions in
# random order; then the window's own steps. It is held to 1.5 times the inspection plus 50 ms, on
# wall time and on CPU time (the whole process's). Beside the wall time, how much of it the main
# thread spent waiting for a processor and asleep.
say "Window (offscreen, build-bench-gui/): medians of 7 repetitions in random order"
gui_build="$root/build-bench-gui"
if cmake -S "$root" -B "$gui_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_BENCH=ON \
  -DTESSARY_TESTS=OFF -DTESSARY_GUI=ON -DTESSARY_WERROR=OFF >/dev/null &&
  cmake --build "$gui_build" -j2 --target bench_window >"$gui_build/build.log" 2>&1; then
  medians=$(QT_QPA_PLATFORM=offscreen "$gui_build/bench/bench_window" --benchmark_repetitions=7 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true 2>/dev/null |
    awk 'function number(s) {  # counters are shown with k, m and u for thousands and thousandths
        return s ~ /k$/ ? s * 1e3 : s ~ /m$/ ? s * 1e-3 : s ~ /u$/ ? s * 1e-6 : s + 0 }
      $1 ~ /_median$/ { name = $1; gsub(/\/process_time|\/real_time_median/, "", name)
        q = "-"; a = "-"
        for (f = 7; f <= NF; ++f) {
          split($f, kv, "=")
          if (kv[1] == "queued_ms") q = number(kv[2])
          if (kv[1] == "asleep_ms") a = number(kv[2]) }
        print name, $2, $4, q, a }')
  if [[ -z $medians ]]; then
    echo "the window benchmark did not run"
    status=1
  else
    printf '%s\n' "$medians" | awk 'BEGIN { printf "%-16s %10s %10s %10s %10s\n", "", "wall_ms",
        "cpu_ms", "queued_ms", "asleep_ms" }
      { printf "%-16s %10.2f %10.2f", $1, $2, $3
        for (f = 4; f <= 5; ++f) printf($f == "-" ? " %10s" : " %10.2f", $f)
        printf "\n"; wall[$1] = $2; cpu[$1] = $3 }
      END { for (k = 0; k < 2; ++k) {
          kind = k ? "CPU" : "wall"
          w = k ? cpu["window_analyse"] : wall["window_analyse"]
          i = k ? cpu["inspect"] : wall["inspect"]
          printf "window_analyse/inspect (%s) %.2f; limit 1.5 x inspect + 50 ms = %.1f ms: %s\n",
            kind, w / i, 1.5 * i + 50, (w <= 1.5 * i + 50 ? "within" : "OVER") } }'
  fi
else
  echo "did not build: bench_window (see build-bench-gui/build.log)"
fi

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
