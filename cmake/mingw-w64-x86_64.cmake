# Cross-building for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64-posix: GCC with
# the POSIX thread model, which std::thread and friends need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSARY_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSARY_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARY_MINGW_TRIPLET}-windres)

# Headers, libraries and packages come from the MinGW-w64 tree and from the cross-built Qt of
# the window's build (TESSARY_WINDOWS_QT, when set), never from the host's /usr; the other
# cross-built libraries are named by their paths.
set(CMAKE_FIND_ROOT_PATH /usr/${TESSARY_MINGW_TRIPLET} ${TESSARY_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked (libstdc++, libgcc, winpthreads): the programs run on a bare Windows 10/11.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
