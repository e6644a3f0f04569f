#!/usr/bin/env bash
# Cross-builds the library, the command line and the tests for 64-bit ARM Linux into build-arm64/
# (cmake/aarch64-linux-gnu.cmake), against Debian's arm64 libraries; extra arguments go to CMake.
# Installs the [arm64] section of scripts/packages.txt (adding the arm64 architecture if it is
# missing) and unpacks the [arm64-unpacked] one into build-arm64/sysroot: those packages cannot be
# installed beside the host's own. Run the tests with `ctest --test-dir build-arm64`: they run
# under qemu-aarch64.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
[[ "$(id -u)" -ne 0 ]] && sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "Adding the arm64 architecture" >&2
  $sudo dpkg --add-architecture arm64
  $sudo apt-get update >&2
fi
bash scripts/install-packages.sh arm64

sysroot="$PWD/build-arm64/sysroot"
packages=$(sed -n '/^\[arm64-unpacked\]/,/^\[/{/^\[/d;s/#.*//;p}' scripts/packages.txt | xargs)
if [[ "$(cat "$sysroot/.packages" 2>/dev/null)" != "$packages" ]]; then
  echo "Unpacking into $sysroot: $packages" >&2
  rm -rf "$sysroot"
  mkdir -p "$sysroot/debs"
  # shellcheck disable=SC2086  # one word per package
  (cd "$sysroot/debs" && apt-get download $packages >&2)
  for deb in "$sysroot"/debs/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  # Their pkg-config files name /usr; they are here instead.
  sed -i "s|^prefix=/usr\$|prefix=$sysroot/usr|" "$sysroot"/usr/lib/aarch64-linux-gnu/pkgconfig/*.pc
  echo "$packages" > "$sysroot/.packages"
fi

cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DTESSARY_ARM64_SYSROOT="$sysroot" \
  -DTESSARY_GUI=OFF "$@" > /dev/null
cmake --build build-arm64 -j"$(nproc)" >&2
