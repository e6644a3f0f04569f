#!/usr/bin/env bash
# Exports onto real file systems mounted through FUSE: FAT (fusefat) and exFAT (exfat-fuse, over a
# loop device) images, which have no unnamed files, no rename without replacing and no hard links;
# an NTFS image (ntfs-3g) and a folder through bindfs, which have hard links but neither of the
# others. On each, the workbook and the CSV export of a 1 MB file must succeed and equal the
# export made on the build's own disk, a second export to the same name must fail with "File
# exists", and the program killed just before each of its calls on the output (strace injects the
# signal at that exact call, counted from the run without it) must leave the chosen name absent or
# complete: SIGKILL may leave the hidden temporary file, and where the name is reserved before the
# move, the empty reserved file; SIGTERM and SIGQUIT leave nothing else at all.
# Needs root (mounts) and build/tessary. Skips with one line where FUSE is unavailable; under
# CI=true a missing package fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

program="$PWD/build/tessary"
[[ -x "$program" ]] || { echo "build/tessary is missing: run scripts/setup.sh first" >&2; exit 1; }
if [[ ! -c /dev/fuse || "$(id -u)" -ne 0 ]]; then
  echo "test-file-systems: skipped, FUSE is unavailable here (needs /dev/fuse and root)"
  exit 0
fi
for tool in fusefat mkfs.fat mount.exfat-fuse mkfs.exfat ntfs-3g mkntfs bindfs fusermount strace; do
  if ! command -v "$tool" > /dev/null; then
    [[ "${CI:-}" == true ]] && { echo "test-file-systems: $tool is missing" >&2; exit 1; }
    bash scripts/install-packages.sh file-systems
    break
  fi
done

work=$(mktemp -d)
mounts=()
loop=""
cleanup() {
  local mount
  for mount in "${mounts[@]}"; do fusermount -u "$mount" 2> /dev/null || umount -l "$mount" || true; done
  [[ -n "$loop" ]] && losetup -d "$loop" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The input: 1 MB of plain text fields, and its exports on the build's own disk.
awk 'BEGIN { print "id;texto;valor"; for (i = 0; i < 12000; i++)
  printf "%d;linha %d com texto de exemplo %d;%d\n", i, i, i * 7, i % 977 }' > "$work/input.csv"
mkdir "$work/local"
"$program" "$work/input.csv" --out "$work/local/out.xlsx" > /dev/null
"$program" "$work/input.csv" --out "$work/local/out.csv" --format csv > /dev/null

# The parts of a workbook, without the time stamps of its entries.
parts_of() { unzip -p "$1"; }

# Whether `$1/$2` is the whole export of the format of `$2`.
complete() {
  if [[ "$2" == *.xlsx ]]; then
    cmp -s <(parts_of "$1/$2") <(parts_of "$work/local/$2")
  else
    cmp -s "$1/$2" "$work/local/$2"
  fi
}

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The calls on the output strace watches, and the program's arguments for `$1/$2`.
watched=openat,write,fdatasync,fsync,close,rename,renameat2,link,linkat,unlink
arguments() {
  local args=("$work/input.csv" --out "$1/$2")
  [[ "$2" == *.csv ]] && args+=(--format csv)
  printf '%s\n' "${args[@]}"
}

check_file_system() {  # NAME FOLDER
  local name=$1 folder=$2 output args=() calls=() call signal left entry
  local kills absent complete_count reserved temporary
  for output in out.xlsx out.csv; do
    mapfile -t args < <(arguments "$folder" "$output")
    if ! "$program" "${args[@]}" > /dev/null 2> "$work/err"; then
      fail "$name $output: $(cat "$work/err")"
      continue
    fi
    complete "$folder" "$output" || fail "$name $output differs from the export on the local disk"
    [[ "$(find "$folder" -mindepth 1 -printf '%f\n')" == "$output" ]] ||
      fail "$name $output: more than the export is in the folder"
    if "$program" "${args[@]}" > /dev/null 2> "$work/err" ||
      ! grep -q "File exists" "$work/err" || ! complete "$folder" "$output"; then
      fail "$name $output: a second export to the same name did not fail with File exists"
    fi
    rm -f "$folder/$output"

    # Each watched call from the creation of the output on, as NAME:ORDINAL among calls of its name.
    strace -qq -o "$work/trace" -e trace="$watched" "$program" "${args[@]}" > /dev/null
    rm -f "$folder/$output"
    mapfile -t calls < <(awk -v folder="$folder/" '
      { call = $1; sub(/\(.*/, "", call); seen[call]++ }
      index($0, folder) { started = 1 }
      started && call != "" { print call ":" seen[call] }' "$work/trace")
    for signal in KILL TERM QUIT; do
      kills=0 absent=0 complete_count=0 reserved=0 temporary=0
      for call in "${calls[@]}"; do
        kills=$((kills + 1))
        # Every signal at its default action, whatever this script inherited (a job started in
        # the background of a shell without job control ignores SIGINT and SIGQUIT).
        (ulimit -c 0; env --default-signal strace -qq -o /dev/null -e trace="${call%%:*}" \
          -e inject="${call%%:*}:signal=$signal:when=${call##*:}" "$program" "${args[@]}" \
          > /dev/null 2>&1) 2> /dev/null || true
        left=no
        while IFS= read -r entry; do
          if [[ "$entry" == "$output" ]]; then
            if [[ ! -s "$folder/$entry" && "$signal" == KILL ]]; then
              reserved=$((reserved + 1))
            elif complete "$folder" "$output"; then
              left=complete
            else
              fail "$name $output SIG$signal before $call: an incomplete file under the name"
            fi
          elif [[ "$entry" == .tessary-*.tmp && "$signal" == KILL ]]; then
            temporary=$((temporary + 1))
          else
            fail "$name $output SIG$signal before $call: $entry left behind"
          fi
        done < <(find "$folder" -mindepth 1 -printf '%f\n')
        [[ "$left" == complete ]] && complete_count=$((complete_count + 1)) || absent=$((absent + 1))
        find "$folder" -mindepth 1 -delete
      done
      echo "$name $output SIG$signal: $kills kills, $absent absent, $complete_count complete," \
        "$reserved empty reserved names, $temporary hidden temporary files"
      ((absent > 0 && complete_count > 0)) || fail "$name $output SIG$signal: the kills missed a side"
    done
  done
}

mkdir "$work/fat" "$work/exfat" "$work/ntfs" "$work/bind" "$work/bind-source"
truncate -s 64M "$work/fat.img" "$work/exfat.img" "$work/ntfs.img"
mkfs.fat "$work/fat.img" > /dev/null
fusefat -o rw+ "$work/fat.img" "$work/fat" > /dev/null 2>&1
mounts+=("$work/fat")
check_file_system "FAT (fusefat)" "$work/fat"

mkfs.exfat "$work/exfat.img" > /dev/null
if loop=$(losetup --find --show "$work/exfat.img" 2> /dev/null); then
  mount.exfat-fuse "$loop" "$work/exfat" 2> /dev/null
  mounts+=("$work/exfat")
  check_file_system "exFAT (exfat-fuse)" "$work/exfat"
else
  loop=""
  echo "exFAT (exfat-fuse): skipped, no loop device can be set up here (it needs a block device)"
fi

mkntfs -F -q "$work/ntfs.img" > /dev/null 2>&1
ntfs-3g "$work/ntfs.img" "$work/ntfs"
mounts+=("$work/ntfs")
check_file_system "NTFS (ntfs-3g)" "$work/ntfs"

bindfs "$work/bind-source" "$work/bind"
mounts+=("$work/bind")
check_file_system "bindfs" "$work/bind"

if ((failures)); then
  echo "test-file-systems: $failures failures" >&2
  exit 1
fi
echo "test-file-systems: every export succeeded and every kill left the name absent or complete"
