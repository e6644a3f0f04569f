# Cross-building for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, against the libraries of
# Debian's arm64 architecture (/usr/lib/aarch64-linux-gnu, and the unpacked ones of
# scripts/build-arm64.sh, named by TESSARY_ARM64_SYSROOT). Programs run under qemu-aarch64, also
# when CTest lists and runs the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

# The folder the libraries that cannot be installed beside the host's were unpacked into.
set(TESSARY_ARM64_SYSROOT "" CACHE PATH "Unpacked arm64 packages")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARY_ARM64_SYSROOT)  # read again there

# Only the arm64 libraries: pkg-config reads their files alone, and CMake looks in the arm64
# folders instead of the host's.
set(ENV{PKG_CONFIG_LIBDIR}
    "${TESSARY_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(CMAKE_FIND_ROOT_PATH ${TESSARY_ARM64_SYSROOT} /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
