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
# It also packs build-windows/tessary-VERSION-x64.msi, the installer (packaging/windows/tessary.wxs,
# built with wixl): the command line and its manual, and with --gui the window as well.
#
# With --gui it also cross-builds Qt 6 Base (Core, Gui, Widgets and the Windows platform plugin;
# no OpenGL, SQL or network) from the qt6-base source package, in the version of the host's Qt
# tools, once into build-windows/qt/ (hours on two cores), then tessary-gui.exe, and packs
# build-windows/tessary-windows.zip: both programs, the DLLs and plugins they need, a README.
#
#   bash scripts/build-windows.sh [--gui] [CMAKE ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
gui=0
if [[ "${1:-}" == "--gui" ]]; then
  gui=1
  shift
fi

bash scripts/install-packages.sh          # cmake, ninja, dpkg-dev, the JSON headers
bash scripts/install-packages.sh windows  # MinGW-w64, nasm, make, Wine

out="$root/build-windows"
deps="$out/deps"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32
jobs="$(nproc)"
version="$(sed -nE 's/^project\(tessary VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"

# The same library versions as the Linux build.
# (One line: a package installed for a second architecture too is listed twice, in one version.)
version_of() { dpkg-query -W -f='${Version}\n' "$1" | head -n 1; }
utf8proc_version="$(version_of libutf8proc-dev)"
isal_version="$(version_of libisal-dev)"
stamp="$deps/built-utf8proc-$utf8proc_version-libisal-$isal_version"

# Fetches the Debian source packages PACKAGE=VERSION... into $out/src/ through a private apt
# configuration and unpacks them; records the fetched files' SHA-256 in FILE (the first argument).
fetch_sources() {
  local record="$1"
  shift
  local apt="$out/apt" src="$out/src"
  rm -rf "$apt"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial" "$src"
  : > "$apt/sources.list"
  # The system's own archives, as source entries.
  local file n=0
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$file" > "$apt/sources/$n-$(basename "$file")"
    n=$((n + 1))
  done
  if [[ -f /etc/apt/sources.list ]]; then
    sed -nE 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >> "$apt/sources.list"
  fi
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
  if [[ "$(id -u)" -eq 0 ]]; then options+=(-o APT::Sandbox::User=root); fi
  local wanted package version
  for wanted in "$@"; do
    package="${wanted%%=*}"
    version="${wanted#*=}"
    rm -rf "$src/$package-${version%-*}" "$src/${package}_"*
  done
  apt-get "${options[@]}" update > "$apt/log" 2>&1 || { cat "$apt/log" >&2; exit 1; }
  # apt checks each file against the signed Sources index; dpkg-source checks them against the
  # .dsc again while unpacking.
  (cd "$src" && apt-get "${options[@]}" source "$@") > "$apt/log" 2>&1 ||
    { cat "$apt/log" >&2; exit 1; }
  : > "$record"
  for wanted in "$@"; do
    package="${wanted%%=*}"
    version="${wanted#*=}"
    [[ -d "$src/$package-${version%-*}" ]] ||
      { echo "build-windows: $package $version was not unpacked" >&2; exit 1; }
    (cd "$src" && sha256sum "./${package}_$version.dsc" "./${package}_${version%-*}".orig.tar.* \
      "./${package}_$version".debian.tar.*) >> "$record"
  done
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
  fetch_sources "$deps/SOURCES.sha256" "utf8proc=$utf8proc_version" "libisal=$isal_version"
  build_utf8proc
  build_isal
  touch "$stamp"
fi

# The manual page as a Windows text file: UTF-8 with a byte-order mark, CR LF line ends.
windows_manual() {
  { printf '\xef\xbb\xbf'; groff -man -Tutf8 -P-cbou packaging/tessary.1 | sed 's/$/\r/'; } > "$1"
}

# third_party_notices FILE PACKAGE...: the copyright files of the Debian packages whose code the
# programs carry (statically linked, or beside them as DLLs), as one Windows text file; BSD and
# MIT terms ask for their notices to go with the binaries.
third_party_notices() {
  local target="$1" package
  shift
  {
    printf '\xef\xbb\xbf'
    echo "Tessary for Windows carries code of these libraries, built from their Debian packages"
    echo "of the versions named; each package's copyright file follows."
    for package in "$@"; do
      printf '\n==== %s %s ====\n\n' "$package" "$(version_of "$package")"
      cat "/usr/share/doc/$package/copyright"
    done
  } | sed 's/$/\r/' > "$target"
}
libraries=(libisal2 libutf8proc2 mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix-runtime)

# build_msi FOLDER WINDOW: the installer of the files in FOLDER (under $out), as they are to lie
# in the installation folder; WINDOW is "yes" when the window is among them.
build_msi() {
  local files="$1" window="$2" msi="$out/tessary-$version-x64.msi"
  rm -f "$msi"
  (cd "$files" && find . -type f | LC_ALL=C sort) |
    wixl-heat -p ./ --component-group ProgramFiles --directory-ref INSTALLDIR \
      --var var.SourceDir --win64 > "$out/msi-files.wxs"
  # wixl finds the files by paths relative to where it runs.
  (cd "$out" && wixl -a x64 -D Win64=yes -D Version="$version" -D Window="$window" \
    -D SourceDir="${files#"$out"/}" -D Icon=packaging/tessary.ico -o "$msi" \
    "$root/packaging/windows/tessary.wxs" msi-files.wxs)
  echo "build-windows: $msi" >&2
}
msi_files="$out/msi-files"

if ((gui == 1)); then
  bash scripts/install-packages.sh windows-gui  # Wine's Wintab header
fi

if ((gui == 0)); then
  cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DTESSARY_WINDOWS_DEPS="$deps" -DTESSARY_GUI=OFF -DTESSARY_TESTS=OFF "$@" > /dev/null
  cmake --build "$out" -j"$jobs" --target tessary tessary-show-resources
  rm -rf "$msi_files"
  mkdir -p "$msi_files"
  cp "$out/tessary.exe" "$msi_files/"
  windows_manual "$msi_files/tessary-manual.txt"
  cp docs/report.schema.json "$msi_files/"  # the report's JSON Schema, beside the manual
  third_party_notices "$msi_files/third-party-notices.txt" "${libraries[@]}"
  build_msi "$msi_files" no
  exit 0
fi

# The window, with Qt 6 Base cross-built in the version of the host's Qt tools, which its build
# runs (moc, rcc, uic). The built Qt is kept outside the checkout, shared by every clone and run
# of this machine, under a name of its version and of a digest of the recipe that builds it (the
# recipe script, the toolchain, the headers it adds and the compiler's version): built when
# missing, under a lock so that runs at the same time build it once, and marked complete last.
qt_version="$(version_of qt6-base-dev)"
[[ "$(version_of qt6-base-dev-tools)" == "$qt_version" ]] ||
  { echo "build-windows: qt6-base-dev-tools must be $qt_version" >&2; exit 1; }
recipe="$({ cat scripts/build-windows-qt.sh "$toolchain" scripts/windows/{wintab,pktdef}.h \
  /usr/include/wine/wine/windows/{wintab,pktdef}.h; "$triplet-g++-posix" --version; } |
  sha256sum | cut -c1-16)"
cache="${TESSARY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessary-ci}"
qt="$cache/qt-$qt_version-$recipe"
host_qt=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake")
mkdir -p "$cache"
exec {lock}> "$cache/qt.lock"
flock "$lock"
if [[ ! -f "$qt/complete" ]]; then
  rm -rf "$qt" "$out/qt-build"*
  mkdir -p "$qt"
  echo "build-windows: Qt 6 Base $qt_version from source into $qt (14 minutes on eight cores)" >&2
  fetch_sources "$qt/SOURCES.sha256" "qt6-base=$qt_version"
  bash scripts/build-windows-qt.sh "$out/src/qt6-base-${qt_version%-*}" "$out/qt-build" "$qt"
  rm -rf "$out/qt-build"* "$out/src/qt6-base-${qt_version%-*}"
  touch "$qt/complete"
fi
flock -u "$lock"
echo "build-windows: Qt from $qt" >&2

cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DTESSARY_WINDOWS_DEPS="$deps" -DTESSARY_WINDOWS_QT="$qt" "${host_qt[@]}" -DTESSARY_GUI=ON \
  -DTESSARY_TESTS=OFF "$@" > /dev/null
cmake --build "$out" -j"$jobs" --target tessary tessary-gui tessary-show-resources

# The zip: the programs, the plugins the window loads (the Windows platform and, where Qt built
# one, its Windows styles) and every DLL these import that comes from the cross-built Qt or the
# MinGW-w64 runtime (Qt's DLLs link to the shared C++ runtime), and what those import in turn;
# every other DLL they import is Windows's own.
stage="$out/tessary-windows"
rm -rf "$stage" "$out/tessary-windows.zip"
mkdir -p "$stage/platforms"
cp "$out/tessary.exe" "$out/tessary-gui.exe" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
if compgen -G "$qt/plugins/styles/*.dll" > /dev/null; then
  mkdir -p "$stage/styles"
  cp "$qt"/plugins/styles/*.dll "$stage/styles/"
fi
library_dirs=("$qt/bin")
for dll in libstdc++-6.dll libwinpthread-1.dll; do
  library_dirs+=("$(dirname "$("$triplet-g++-posix" -print-file-name="$dll")")")
done
imports_of() { "$triplet-objdump" -p "$1" | sed -nE 's/^[[:space:]]*DLL Name: (.+)$/\1/p'; }
mapfile -t pending < <(find "$stage" -name '*.exe' -o -name '*.dll')
system_dlls=()
while ((${#pending[@]} > 0)); do
  file="${pending[0]}"
  pending=("${pending[@]:1}")
  while read -r dll; do
    [[ -f "$stage/$dll" ]] && continue
    found=""
    for dir in "${library_dirs[@]}"; do
      if [[ -f "$dir/$dll" ]]; then
        found="$dir/$dll"
        break
      fi
    done
    if [[ -n "$found" ]]; then
      cp "$found" "$stage/"
      pending+=("$stage/$dll")
    else
      system_dlls+=("$dll")
    fi
  done < <(imports_of "$file")
done
echo "build-windows: Windows's own DLLs the programs import:" \
  "$(printf '%s\n' "${system_dlls[@]}" | sort -fu | tr '\n' ' ')" >&2
cat > "$stage/README.txt" <<README
Tessary $(sed -nE 's/^project\(tessary VERSION ([0-9.]+).*/\1/p' CMakeLists.txt) for Windows 10 and 11 (64-bit)

Keep the files of this folder together, in any folder.
tessary-gui.exe opens the window. tessary.exe is the command line:

  tessary.exe FILE.csv                       prints the diagnostic report (JSON)
  tessary.exe FILE.csv --out FILE.xlsx       also exports a text-only workbook
  tessary.exe --help                         every option

Nothing is installed, no settings are kept, nothing goes to the network.
README
sed -i 's/$/\r/' "$stage/README.txt"
third_party_notices "$stage/third-party-notices.txt" "${libraries[@]}" libqt6core6
(cd "$stage" && cmake -E tar cf ../tessary-windows.zip --format=zip .)
echo "build-windows: $out/tessary-windows.zip" >&2

# The installer holds the zip's files but its README (which is about the zip), and the manual
# and the report's schema.
rm -rf "$msi_files"
cp -r "$stage" "$msi_files"
rm "$msi_files/README.txt"
windows_manual "$msi_files/tessary-manual.txt"
cp docs/report.schema.json "$msi_files/"
build_msi "$msi_files" yes
