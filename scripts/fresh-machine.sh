#!/usr/bin/env bash
# The fresh-machine check: the commit as a newcomer meets it on a new Debian 12 machine where
# nothing is installed yet (a minimal system, scripts/fresh-base.sh). In one fresh system, in a
# clean clone of the commit, it runs the README's two commands, the Windows command line's build,
# its tests and its installer test under Wine, builds the Debian package(s) and reads a workbook
# back in two spreadsheet programs; then it installs those packages with --no-install-recommends
# into a second fresh system and starts tessary from PATH and tessary-gui on a file there. Every
# command must get what it needs from scripts/packages.txt: the first one that fails is named and
# fails the check. Needs root; the systems are made under TMPDIR and removed however it ends.
#
#   bash scripts/fresh-machine.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck disable=SC1091  # the functions of scripts/fresh-base.sh
. scripts/fresh-base.sh

bash scripts/install-packages.sh  # debootstrap among them, on this machine
git rev-parse --verify -q HEAD > /dev/null || { echo "fresh-machine: not a git checkout" >&2; exit 1; }
commit=$(git rev-parse HEAD)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessary-fresh-XXXXXX")
machine=$scratch/machine
installed=$scratch/installed
cleanup() {
  set +e  # each part is tried whatever became of the one before
  fresh_base_remove "$machine"
  fresh_base_remove "$installed"
  rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs COMMAND (a shell command line) in SYSTEM, in FOLDER there; tells its time, or names it and
# fails the check when it fails.
step() {
  local system=$1 folder=$2 command=$3 start=$SECONDS status=0
  echo "fresh-machine: $command" >&2
  # In the background, so that a signal to the check is taken at once, not when the step ends.
  fresh_base_run "$system" bash -c "cd $folder && $command" &
  wait "$!" || status=$?
  if ((status != 0)); then
    echo "fresh-machine: FAILED on a fresh Debian 12 system (status $status): $command" >&2
    exit 1
  fi
  echo "fresh-machine: passed in $((SECONDS - start)) s: $command" >&2
}

start=$SECONDS
fresh_base "$machine"
git clone -q --no-checkout "$PWD" "$machine/root/tessary"
git -C "$machine/root/tessary" checkout -q --detach "$commit"
echo "fresh-machine: a fresh system with a clean clone of $commit in $((SECONDS - start)) s" >&2

# The test command first: the example's set-up then keeps its configuration (warnings as errors)
# and builds nothing again. Both install from the same list.
step "$machine" /root/tessary "bash scripts/test.sh"
step "$machine" /root/tessary "bash scripts/run-example.sh"
step "$machine" /root/tessary "bash scripts/build-windows.sh -DTESSARY_WERROR=ON"
step "$machine" /root/tessary "bash scripts/test-windows.sh"
step "$machine" /root/tessary "bash scripts/test-windows-installer.sh"
step "$machine" /root/tessary/build "cpack -G DEB"
step "$machine" /root/tessary "CI=true bash scripts/workbook-readback.sh"

debs=("$machine"/root/tessary/build/*.deb)
[[ -f ${debs[0]} ]] || { echo "fresh-machine: cpack made no .deb in build/" >&2; exit 1; }
# The machine that built them is not needed any more: its space is given back before the next.
mkdir -p "$scratch/debs"
cp "${debs[@]}" "$scratch/debs/"
fresh_base_remove "$machine"

# The second system: the packages alone, as a user installs them, and what the check itself
# needs to watch the window (strace, from the [installed-check] list).
start=$SECONDS
fresh_base "$installed"
mkdir -p "$installed/root/debs" "$installed/root/lists/scripts"
cp "$scratch"/debs/*.deb "$installed/root/debs/"
cp scripts/install-packages.sh scripts/packages.txt "$installed/root/lists/scripts/"
cp examples/clientes.csv "$installed/root/clientes de março.csv"
echo "fresh-machine: a second fresh system in $((SECONDS - start)) s" >&2
step "$installed" /root "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  --no-install-recommends ./debs/*.deb"
step "$installed" /root "command -v tessary && tessary --version"
# An inspection from PATH: status 0 (no issue) or 2 (issues), a report of this very file.
# shellcheck disable=SC2016  # run by the system's bash
inspect_check='status=0
tessary "clientes de março.csv" > report || status=$?
cat report
digest=$(sha256sum "clientes de março.csv" | cut -d " " -f 1)
((status == 0 || status == 2)) && grep -q "\"input_sha256\": \"$digest\"" report'
step "$installed" /root "$inspect_check"
step "$installed" /root "bash lists/scripts/install-packages.sh installed-check"
# The window, offscreen, given the file: still up after 20 s (timeout ends it: status 124), having
# opened the file for reading only and read it to its end (a read that returned 0).
# shellcheck disable=SC2016  # run by the system's bash
window_check='status=0
QT_QPA_PLATFORM=offscreen strace -f -qq -P "/root/clientes de março.csv" -e trace=openat,read \
  -o window.trace timeout 20 tessary-gui "clientes de março.csv" || status=$?
cat window.trace
((status == 124)) && grep -q O_RDONLY window.trace && ! grep -q "O_WRONLY\|O_RDWR" window.trace &&
  grep -Eq "^[0-9]+ +read\(.* = 0$" window.trace'
step "$installed" /root "$window_check"
echo "fresh-machine: passed in $SECONDS s" >&2
