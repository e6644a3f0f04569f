#!/usr/bin/env bash
# Cross-builds the command line for 64-bit Windows with MinGW-w64 into build-windows/tessary.exe,
# statically linked so that it runs on a bare Windows 10/11.
#
# utf8proc and ISA-L have no Windows builds in Debian: their Debian source packages, in the same
# versions as the Linux build's -dev packages, are fetched through a private apt configuration
# (a deb-src entry beside the system's own entries, nothing changed in /etc/apt), built with the
# same toolchain and kept in build-windows/deps/, so later runs only rebuild the program.
# SHA-256 comes from the system (CNG), so no OpenSSL is built.
#
#   bash scripts/build-windows.sh [CMAKE ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

bash scripts/install-packages.sh          # cmake, ninja, dpkg-dev, the JSON headers
bash scripts/install-packages.sh windows  # MinGW-w64, nasm, make, Wine

out="$root/build-windows"
deps="$out/deps"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32
jobs="$(nproc)"

# The same library versions as the Linux build.
version_of() { dpkg-query -W -f='${Version}' "$1"; }
utf8proc_version="$(version_of libutf8proc-dev)"
isal_version="$(version_of libisal-dev)"
stamp="$deps/built-utf8proc-$utf8proc_version-libisal-$isal_version"

fetch_sources() {
  local apt="$out/apt" src="$out/src"
  rm -rf "$apt" "$src"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial" "$src"
  : > "$apt/sources.list"
  # The system's own archives, as source entries.
  local file n=0
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$file" > "$apt/sources/$((n++))-$(basename "$file")"
  done
  if [[ -f /etc/apt/sources.list ]]; then
    sed -nE 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >> "$apt/sources.list"
  fi
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
  [[ "$(id -u)" -eq 0 ]] && options+=(-o APT::Sandbox::User=root)
  apt-get "${options[@]}" update > /dev/null
  # apt checks each file against the signed Sources index; dpkg-source checks them against the
  # .dsc again while unpacking.
  (cd "$src" && apt-get "${options[@]}" source "utf8proc=$utf8proc_version" \
    "libisal=$isal_version" > /dev/null 2>&1)
  local upstream
  for upstream in "utf8proc-${utf8proc_version%-*}" "libisal-${isal_version%-*}"; do
    [[ -d "$src/$upstream" ]] || { echo "build-windows: $upstream was not unpacked" >&2; exit 1; }
  done
  (cd "$src" && sha256sum ./*.dsc ./*.tar.*) > "$deps/SOURCES.sha256"
}

build_utf8proc() {
  local source="$out/src/utf8proc-${utf8proc_version%-*}"
  cmake -S "$source" -B "$out/utf8proc" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DUTF8PROC_ENABLE_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX="$deps" > /dev/null
  cmake --build "$out/utf8proc" -j"$jobs" > /dev/null
  cmake --install "$out/utf8proc" > /dev/null
}

build_isal() {
  local source="$out/src/libisal-${isal_version%-*}"
  # Its probes of the compiler print harmless errors; the log keeps them for a failed build.
  make -C "$source" -f Makefile.unx -j"$jobs" arch=mingw CC="$triplet-gcc-posix" \
    AR="$triplet-ar" AS=nasm lib > "$out/isal.log" 2>&1 || { cat "$out/isal.log" >&2; exit 1; }
  mkdir -p "$deps/include/isa-l" "$deps/lib"
  cp "$source"/include/*.h "$deps/include/isa-l/"
  cp "$source/bin/isa-l.a" "$deps/lib/libisal.a"
}

if [[ ! -f "$stamp" ]]; then
  rm -rf "$deps"
  mkdir -p "$deps"
  echo "build-windows: utf8proc $utf8proc_version and ISA-L $isal_version from source" >&2
  fetch_sources
  build_utf8proc
  build_isal
  touch "$stamp"
fi

cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DTESSARY_WINDOWS_DEPS="$deps" -DTESSARY_GUI=OFF -DTESSARY_TESTS=OFF "$@" > /dev/null
cmake --build "$out" -j"$jobs" --target tessary
