#!/usr/bin/env bash
# Installs the two Debian packages into fresh Debian 12 bases (scripts/fresh-base.sh), by name from
# a repository of their own (a folder), with apt and without recommended packages, as on a user's
# machine, one base per case:
#   tessary alone       runs from PATH, pulls in no widget toolkit or X library, and says, run
#                       without a file, that the window is not installed;
#   tessary-gui alone   brings tessary of its own version, and the window starts (offscreen);
#   both together       both install, and the command line hands over to the window.
# In each case the packages are then purged with what they brought (apt-get --autoremove), which
# must leave the base's packages as they were and no file of the packages behind.
# Usage: bash scripts/install-into-fresh-base.sh TESSARY_DEB TESSARY_GUI_DEB   (as root)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -ne 2 ]]; then
  echo "usage: bash scripts/install-into-fresh-base.sh TESSARY_DEB TESSARY_GUI_DEB" >&2
  exit 2
fi
# shellcheck source=scripts/fresh-base.sh disable=SC1091  # present once the fresh base is
. scripts/fresh-base.sh

work=$(mktemp -d)
base=
cleanup() {
  [[ -z $base ]] || fresh_base_remove "$base" || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install-into-fresh-base: $*" >&2; exit 1; }

# The repository: the two packages and their index, which apt trusts as a local folder.
mkdir "$work/repo"
cp "$1" "$2" "$work/repo/"
(cd "$work/repo" && dpkg-scanpackages --multiversion . /dev/null > Packages 2> /dev/null)

# The packages a base has, one name a line.
packages_in() {
  # shellcheck disable=SC2016  # dpkg-query's own fields
  fresh_base_run "$1" dpkg-query -W -f '${db:Status-Status} ${Package}\n' |
    sed -n 's/^installed //p' | sort
}

# One case: a fresh base, the packages named installed by apt, CHECK run inside (a bash script),
# then everything purged again.
install_case() {
  local name=$1 check=$2
  shift 2
  echo "fresh base: $name"
  base=$work/base
  fresh_base "$base"
  # The archives fetched for one case serve the next ones too.
  [[ ! -d $work/archives ]] || cp -a "$work"/archives/. "$base/var/cache/apt/archives/"
  cp -a "$work/repo" "$base/tmp/repo"
  echo "deb [trusted=yes] file:/tmp/repo ./" > "$base/etc/apt/sources.list.d/tessary.list"
  printf 'id,name\r\n007,Ana\r\n' > "$base/tmp/clients.csv"
  packages_in "$base" > "$work/before"
  fresh_base_run "$base" apt-get -qq update > "$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "apt-get update failed"; }
  fresh_base_run "$base" env DEBIAN_FRONTEND=noninteractive apt-get -q -y \
    --no-install-recommends install "$@" > "$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "$name: apt-get install $* failed"; }
  echo "  installed: $(comm -13 "$work/before" <(packages_in "$base") | wc -l) packages"
  fresh_base_run "$base" bash -euo pipefail -c "$check" ||
    fail "$name: the installed packages failed their check (above)"
  fresh_base_run "$base" env DEBIAN_FRONTEND=noninteractive apt-get -q -y --autoremove \
    purge tessary tessary-gui > "$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "$name: apt-get purge failed"; }
  diff "$work/before" <(packages_in "$base") ||
    fail "$name: the purge left the base's packages changed (<: before, >: after)"
  local path left=
  for path in usr/bin/tessary usr/bin/tessary-gui usr/share/doc/tessary usr/share/doc/tessary-gui \
    usr/share/man/man1/tessary.1.gz usr/share/applications/tessary.desktop \
    usr/share/icons/hicolor/scalable/apps/tessary.svg; do
    [[ ! -e $base/$path ]] || left+=" $path"
  done
  [[ -z $left ]] || fail "$name: the purge left $left"
  echo "  purged: the base's packages as before, no file of the packages left"
  mkdir -p "$work/archives"
  cp -a "$base"/var/cache/apt/archives/*.deb "$work/archives/" 2> /dev/null || true
  # (Run apart from errexit, which its tests were not written for; a base it left would fail the
  # next case's fresh_base.)
  fresh_base_remove "$base" || true
  base=
}

# What the command line alone must do wherever it is installed (run by the base's bash).
# shellcheck disable=SC2016
command_line_check='
  [[ $(command -v tessary) == /usr/bin/tessary ]]
  tessary --version
  tessary /tmp/clients.csv | grep -q "\"code\": \"leading_zero\""
  status=0
  tessary 2> /tmp/err || status=$?
  [[ $status -eq 2 ]] && grep -q "is not installed" /tmp/err
  echo "  tessary: runs from PATH; without a file: $(tail -1 /tmp/err)"
  man -w tessary > /dev/null 2>&1 || [[ -f /usr/share/man/man1/tessary.1.gz ]]
  [[ -f /usr/share/doc/tessary/report.schema.json ]]
  if dpkg-query -W -f "\${Package}\n" | grep -E "^(libqt6|qt6-|libx11|libxcb|libgl)"; then
    echo "  tessary alone pulled in the packages above" >&2
    exit 1
  fi
  echo "  tessary: no Qt, X or GL package installed"
'

# The window starts when it keeps running until it is stopped: without its platform plugin it
# would abort at once.
# shellcheck disable=SC2016
window_check='
  [[ $(dpkg-query -W -f "\${Version}" tessary) == $(dpkg-query -W -f "\${Version}" tessary-gui) ]]
  status=0
  QT_QPA_PLATFORM=offscreen timeout 10 tessary-gui > /tmp/window 2>&1 || status=$?
  if [[ $status -ne 124 ]]; then
    cat /tmp/window >&2
    echo "  the window ended with status $status" >&2
    exit 1
  fi
  status=0
  QT_QPA_PLATFORM=offscreen timeout 10 tessary --gui > /tmp/window 2>&1 || status=$?
  if [[ $status -ne 124 ]]; then
    cat /tmp/window >&2
    echo "  tessary --gui ended with status $status" >&2
    exit 1
  fi
  echo "  tessary-gui: the window starts (offscreen), also through tessary --gui"
'

started=$(date +%s)
install_case "tessary alone" "$command_line_check" tessary
install_case "tessary-gui alone" "$window_check" tessary-gui
install_case "both together" "$window_check
  tessary /tmp/clients.csv > /dev/null" tessary tessary-gui
echo "install-into-fresh-base: every case passed ($(($(date +%s) - started)) s)"
