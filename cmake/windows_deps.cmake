# The libraries of a Windows cross-build (scripts/build-windows.sh): utf8proc and ISA-L as static
# libraries built from their Debian source packages into TESSARY_WINDOWS_DEPS, under the target
# names the Linux build gets from pkg-config; the header-only JSON library from the host.
set(TESSARY_WINDOWS_DEPS "" CACHE PATH "Prefix of the cross-built utf8proc and ISA-L")

function(tessary_windows_library target library header)
  find_library(${target}_LIBRARY ${library} PATHS ${TESSARY_WINDOWS_DEPS}/lib
               NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(${target}_INCLUDE ${header} PATHS ${TESSARY_WINDOWS_DEPS}/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(PkgConfig::${target} STATIC IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${target} PROPERTIES
    IMPORTED_LOCATION ${${target}_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${${target}_INCLUDE})
endfunction()

tessary_windows_library(ISAL libisal.a isa-l/igzip_lib.h)
tessary_windows_library(UTF8PROC libutf8proc.a utf8proc.h)
set_property(TARGET PkgConfig::UTF8PROC PROPERTY INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC)

# Only the JSON headers' own directory goes on the include path: the host's /usr/include would
# shadow the Windows C library's headers.
find_path(NLOHMANN_JSON_HOST_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(json_include ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${json_include})
file(CREATE_LINK ${NLOHMANN_JSON_HOST_INCLUDE}/nlohmann ${json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${json_include})

# Wide-character Windows APIs throughout, Windows 10 and later; localtime_r as on POSIX.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
  _POSIX_THREAD_SAFE_FUNCTIONS)
