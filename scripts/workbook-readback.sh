#!/usr/bin/env bash
# Opens a workbook exported by the command line in two spreadsheet programs of their own making,
# LibreOffice (headless, a profile of its own) and Gnumeric (ssconvert), and checks that every cell
# reads back as written, above all the texts a spreadsheet program would take for its hexadecimal
# escapes ("_x0041_" for "A"). Gnumeric does not decode those escapes at all, so the cells that
# hold one come back from it escaped once more ("_x005F_x0041_" for "_x0041_"): that is expected of
# it exactly. The readers are the [readback] list of scripts/packages.txt, installed first. Where a
# reader is still missing the check fails if CI is "true", and is skipped otherwise.
#
#   scripts/workbook-readback.sh [PROGRAM]
#
# PROGRAM is the command line to export with (default build/tessary, from scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/tessary}

bash scripts/install-packages.sh readback

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tessary-readback-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# One value per record, the header included; none holds a quote or a comma, so each reader's CSV
# of the workbook must be these lines, each in quotes or not.
values=(
  '_x0041_' 'SKU_x00e9_1' '_xABCD_' '_x12_' '_x1_' '_x0D_' '_x0009_' '_x005F_' '_x005F_x0041_'
  '_x1_x2_' '__x41_' '_x_x41_' '_x0041__x0042_' '_X0041_' '_x12345_' '_xZZ_' '_x_' '_x0041'
  '_' '__' 'a&_x26_<b>' '007' '12345678901234567890' 'id_cliente'
)
printf '%s\r\n' "${values[@]}" > "$tmp/values.csv"
printf '%s\n' "${values[@]}" > "$tmp/expected.csv"
# What a reader that leaves the escapes alone shows: the cell as the workbook holds it, where each
# "_" that begins what Excel takes for an escape ("_x", one to four hexadecimal digits, "_") is
# written "_x005F_". Row for row of the values, written out by hand.
gnumeric_values=(
  '_x005F_x0041_' 'SKU_x005F_x00e9_1' '_x005F_xABCD_' '_x005F_x12_' '_x005F_x1_' '_x005F_x0D_'
  '_x005F_x0009_' '_x005F_x005F_' '_x005F_x005F_x005F_x0041_' '_x005F_x1_x005F_x2_' '__x005F_x41_'
  '_x_x005F_x41_' '_x005F_x0041__x005F_x0042_' '_X0041_' '_x12345_' '_xZZ_' '_x_' '_x0041' '_' '__'
  'a&_x005F_x26_<b>' '007' '12345678901234567890' 'id_cliente'
)
printf '%s\n' "${gnumeric_values[@]}" > "$tmp/expected-gnumeric.csv"

"$program" "$tmp/values.csv" --delimiter comma --out "$tmp/values.xlsx" > /dev/null

missing=()
skip() {  # READER
  missing+=("$1")
  echo "workbook-readback: $1 is not installed" >&2
}

# Compares the CSV a reader wrote (FILE) with what it must read (EXPECTED), quotes taken off.
compare() {  # READER FILE EXPECTED
  sed 's/^"\(.*\)"$/\1/' "$2" > "$tmp/read.csv"
  if ! diff -u "$3" "$tmp/read.csv"; then
    echo "workbook-readback: cells read back changed (- expected, + as $1 reads them)" >&2
    exit 1
  fi
  echo "workbook-readback: $1: ${#values[@]} cells read back as expected"
}

office=$(command -v soffice || command -v libreoffice || true)
if [[ -z $office ]]; then
  skip LibreOffice
else
  # Comma-separated, double quotes, UTF-8 (character set 76), from the first line.
  "$office" -env:UserInstallation="file://$tmp/profile" --headless --norestore \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir "$tmp/out" \
    "$tmp/values.xlsx" > "$tmp/office.log" 2>&1 || { cat "$tmp/office.log" >&2; exit 1; }
  if [[ ! -f $tmp/out/values.csv ]]; then
    echo "workbook-readback: LibreOffice wrote no CSV" >&2
    cat "$tmp/office.log" >&2
    exit 1
  fi
  compare LibreOffice "$tmp/out/values.csv" "$tmp/expected.csv"
fi

if ! command -v ssconvert > /dev/null; then
  skip Gnumeric
else
  # A home of its own, so that no settings of this machine's user are read or written.
  HOME=$tmp/home ssconvert --export-type=Gnumeric_stf:stf_csv "$tmp/values.xlsx" \
    "$tmp/gnumeric.csv" > "$tmp/gnumeric.log" 2>&1 || { cat "$tmp/gnumeric.log" >&2; exit 1; }
  compare Gnumeric "$tmp/gnumeric.csv" "$tmp/expected-gnumeric.csv"
fi

if ((${#missing[@]})); then
  if [[ ${CI:-} == true ]]; then
    echo "workbook-readback: failed: ${missing[*]} missing in CI" >&2
    exit 1
  fi
  echo "workbook-readback: skipped ${missing[*]}"
fi
