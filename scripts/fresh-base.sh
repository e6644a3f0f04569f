#!/usr/bin/env bash
# A fresh minimal Debian 12 system (debootstrap --variant=minbase bookworm), for the checks that
# must start where nothing is installed yet. Needs root, debootstrap and unshare.
#
#   bash scripts/fresh-base.sh DIR     makes DIR (which must not exist) a fresh copy of the base
#
# or, sourced (`. scripts/fresh-base.sh`), these functions:
#
#   fresh_base DIR                     the same
#   fresh_base_run DIR COMMAND...      runs COMMAND as root inside DIR, with /proc, /sys, /dev,
#                                      /dev/pts and /dev/shm mounted and the host's resolv.conf;
#                                      the environment is HOME and PATH only (add more with env)
#   fresh_base_remove DIR              ends what still runs inside DIR, unmounts, removes DIR
#
# The unpacked base is made once and kept outside the checkout, in
# ${XDG_CACHE_HOME:-~/.cache}/tessary-ci/base-KEY, KEY being a digest of the recipe that makes it
# (debootstrap's version, the suite, variant, architecture and mirror); every DIR is a copy of it,
# so nothing installed into one DIR is ever seen by another. Remove the folder to renew the base.
#
# The mounts of a run are made in a mount namespace of the run's own (unshare), so they are never
# seen outside it and vanish with it, however the run ends; the run also unmounts them itself.

fresh_base_mirror=${TESSARY_DEBIAN_MIRROR:-http://deb.debian.org/debian}
fresh_base_cache=${XDG_CACHE_HOME:-$HOME/.cache}/tessary-ci

fresh_base_fail() {
  echo "fresh-base: $*" >&2
  return 1
}

# The recipe of the base, one line: what the digest that names the cached base is taken of.
fresh_base_recipe() {
  local version
  version=$(dpkg-query -W -f='${Version}' debootstrap 2> /dev/null || debootstrap --version)
  echo "debootstrap $version --variant=minbase --arch=amd64 bookworm $fresh_base_mirror" \
    "+ bookworm-updates, bookworm-security"
}

# Makes the cached base at $1 (a folder that does not exist yet), through a temporary folder
# beside it, so that a base interrupted while being made is never taken for a whole one.
fresh_base_make() {
  local base=$1 partial
  partial=$(mktemp -d "$fresh_base_cache/partial-XXXXXX")
  chmod 755 "$partial"  # the system's root folder, which apt's own user must get through
  echo "fresh-base: making the base with debootstrap (once; kept in $base)" >&2
  if ! debootstrap --variant=minbase --arch=amd64 bookworm "$partial" "$fresh_base_mirror" \
    > "$partial.log" 2>&1; then
    tail -40 "$partial.log" >&2
    rm -rf --one-file-system "$partial" "$partial.log"
    fresh_base_fail "debootstrap failed"
    return 1
  fi
  # A Debian 12 machine as installed: the point releases' updates and the security archive too.
  local security=${fresh_base_mirror%/debian}/debian-security
  [[ $security == "$fresh_base_mirror" ]] && security=http://deb.debian.org/debian-security
  cat > "$partial/etc/apt/sources.list" << EOF
deb $fresh_base_mirror bookworm main
deb $fresh_base_mirror bookworm-updates main
deb $security bookworm-security main
EOF
  apt-get -o "Dir=$partial" clean 2> /dev/null || rm -f "$partial"/var/cache/apt/archives/*.deb
  rm -f "$partial.log"
  mv -T "$partial" "$base"
}

fresh_base() {
  local dir=${1:?fresh_base DIR}
  [[ $(id -u) -eq 0 ]] || { fresh_base_fail "needs root (debootstrap, chroot, mount)"; return 1; }
  command -v debootstrap > /dev/null ||
    { fresh_base_fail "debootstrap is missing: apt-get install debootstrap"; return 1; }
  [[ ! -e $dir ]] || { fresh_base_fail "$dir exists already"; return 1; }
  mkdir -p "$fresh_base_cache"
  local key base lock
  key=$(fresh_base_recipe | sha256sum | cut -c1-16)
  base=$fresh_base_cache/base-$key
  # One run makes the base while the others wait; copies are taken under a shared lock.
  exec {lock}> "$fresh_base_cache/lock"
  flock -x "$lock"
  if [[ ! -f $base/etc/debian_version ]]; then
    rm -rf --one-file-system "$base"
    fresh_base_make "$base" || { exec {lock}>&-; return 1; }
  fi
  flock -s "$lock"
  mkdir -p "$(dirname "$dir")"
  cp -a --reflink=auto "$base" "$dir" || { exec {lock}>&-; rm -rf --one-file-system "$dir"; return 1; }
  chmod 755 "$dir"
  exec {lock}>&-
}

fresh_base_run() {
  local dir=${1:?fresh_base_run DIR COMMAND...}
  shift
  [[ -f $dir/etc/debian_version ]] || { fresh_base_fail "$dir is not a fresh base"; return 1; }
  rm -f "$dir/etc/resolv.conf"
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
  # shellcheck disable=SC2016  # expanded by the inner shell
  unshare --mount --propagation private -- bash -c '
    set -u
    dir=$1
    shift
    unmount() { umount -R -l "$dir/dev" "$dir/sys" "$dir/proc" 2> /dev/null || true; }
    trap unmount EXIT
    mount -t proc proc "$dir/proc" &&
      mount -t sysfs sysfs "$dir/sys" &&
      mount --bind /dev "$dir/dev" &&
      mount --bind /dev/pts "$dir/dev/pts" &&
      mount -t tmpfs -o mode=1777,nosuid,nodev shm "$dir/dev/shm" || exit 1
    chroot "$dir" /usr/bin/env -i HOME=/root \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
  ' fresh-base "$dir" "$@"
}

fresh_base_remove() {
  local dir=${1:?fresh_base_remove DIR}
  [[ -d $dir ]] || return 0
  dir=$(realpath "$dir")
  # What a run left behind (a Wine server, say) is ended first: the processes whose root is DIR.
  local signal pids
  for signal in TERM KILL; do
    # (find reports the processes that end while it looks: its status says nothing here.)
    pids=$({ find /proc -mindepth 2 -maxdepth 2 -name root \( -lname "$dir" -o -lname "$dir/*" \) \
      -printf '%h\n' 2> /dev/null || true; } | sed 's|^/proc/||')
    [[ -n $pids ]] || break
    # shellcheck disable=SC2086  # one process id a word
    kill -s "$signal" $pids 2> /dev/null || true
    [[ $signal == TERM ]] && sleep 1
  done
  # Nothing is mounted in DIR outside a run's namespace; should anything be, it is unmounted, and
  # rm stays on DIR's own file system in any case.
  local mounts
  mounts=$(awk -v d="$dir" '$5 == d || index($5, d "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r)
  [[ -z $mounts ]] || xargs -r -d '\n' umount -l <<< "$mounts"
  rm -rf --one-file-system "$dir"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  [[ $# -eq 1 ]] || { echo "usage: bash scripts/fresh-base.sh DIR" >&2; exit 2; }
  fresh_base "$1"
fi
