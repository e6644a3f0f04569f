#!/usr/bin/env bash
# The recipe of the window's Qt for Windows: builds Qt 6 Base from its unpacked source (Core, Gui,
# Widgets and the Windows platform plugin; no OpenGL, SQL or network) with MinGW-w64 and installs
# it into PREFIX, with BUILD as its build tree. scripts/build-windows.sh --gui runs it when its
# cache has no Qt of this version built by this recipe: the cache is keyed by this file, the
# toolchain file and the headers below, so a change to any of them builds Qt anew.
#
#   bash scripts/build-windows-qt.sh SOURCE BUILD PREFIX
set -euo pipefail
cd "$(dirname "$0")/.."
source="$1" build="$2" prefix="$3"

# Debian's source leaves out the pen-tablet header (its licence forbids changes); Wine's declares
# the same interface.
wintab="$source/src/3rdparty/wintab"
mkdir -p "$wintab/wine"
cp /usr/include/wine/wine/windows/{wintab,pktdef}.h "$wintab/wine/"
cp scripts/windows/{wintab,pktdef}.h "$wintab/"

# Qt's build runs its own tools (moc, rcc, uic) from the host's Qt of the same version.
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" \
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_sql=OFF -DFEATURE_network=OFF \
  -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DFEATURE_testlib=OFF > "$build.configure.log" 2>&1 ||
  { tail -50 "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" > "$build.log" 2>&1 || { tail -80 "$build.log" >&2; exit 1; }
cmake --install "$build" > /dev/null
