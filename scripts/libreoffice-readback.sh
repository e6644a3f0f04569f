#!/usr/bin/env bash
# Opens a workbook exported by the command line in LibreOffice (headless, a profile of its own) and
# checks that every cell reads back as written, above all the texts a spreadsheet program would
# take for its hexadecimal escapes ("_x0041_" for "A"). Skipped, with status 0, where LibreOffice
# is not installed (it is not in scripts/packages.txt: a large package, and optional).
#
#   scripts/libreoffice-readback.sh [PROGRAM]
#
# PROGRAM is the command line to export with (default build/tessary, from scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/tessary}

office=$(command -v soffice || command -v libreoffice || true)
if [[ -z $office ]]; then
  echo "libreoffice-readback: LibreOffice is not installed; skipped"
  exit 0
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tessary-libreoffice-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# One value per record, the header included; none holds a quote or a comma, so LibreOffice's CSV of
# the workbook must be these lines, each in quotes or not (it quotes every text cell).
values=(
  '_x0041_' 'SKU_x00e9_1' '_xABCD_' '_x12_' '_x1_' '_x0D_' '_x0009_' '_x005F_' '_x005F_x0041_'
  '_x1_x2_' '__x41_' '_x_x41_' '_x0041__x0042_' '_X0041_' '_x12345_' '_xZZ_' '_x_' '_x0041'
  '_' '__' 'a&_x26_<b>' '007' '12345678901234567890' 'id_cliente'
)
printf '%s\r\n' "${values[@]}" > "$tmp/values.csv"
printf '%s\n' "${values[@]}" > "$tmp/expected.csv"

"$program" "$tmp/values.csv" --delimiter comma --out "$tmp/values.xlsx" > /dev/null

# Comma-separated, double quotes, UTF-8 (character set 76), from the first line.
"$office" -env:UserInstallation="file://$tmp/profile" --headless --norestore \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir "$tmp/out" \
  "$tmp/values.xlsx" > "$tmp/office.log" 2>&1 || { cat "$tmp/office.log" >&2; exit 1; }
if [[ ! -f $tmp/out/values.csv ]]; then
  echo "libreoffice-readback: LibreOffice wrote no CSV" >&2
  cat "$tmp/office.log" >&2
  exit 1
fi

sed 's/^"\(.*\)"$/\1/' "$tmp/out/values.csv" > "$tmp/read.csv"
if ! diff -u "$tmp/expected.csv" "$tmp/read.csv"; then
  echo "libreoffice-readback: cells read back changed (- written, + as LibreOffice reads them)" >&2
  exit 1
fi
echo "libreoffice-readback: ${#values[@]} cells read back as written"
