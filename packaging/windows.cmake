# The Windows programs' resources (packaging/windows/): the icon in the sizes Windows shows (16 to
# 48 pixels at 100 to 200 % scaling, and 256 for large views), the version information and the
# application manifest, compiled by windres into each program.
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
tessary_render_icon(windows_icon_sizes 16 20 24 32 40 48 64 256)
set(windows_icon ${CMAKE_CURRENT_BINARY_DIR}/tessary.ico)
add_custom_command(
  OUTPUT ${windows_icon}
  COMMAND ${IMAGEMAGICK_CONVERT} ${windows_icon_sizes} ${windows_icon}
  DEPENDS ${windows_icon_sizes}
  VERBATIM)
add_custom_target(tessary-windows-icon DEPENDS ${windows_icon})

string(REPLACE "." "," version_commas "${TESSARY_VERSION},0")

# tessary_windows_resources(TARGET DESCRIPTION [MANIFEST_DEPENDENCIES] [MANIFEST_WINDOW_SETTINGS])
function(tessary_windows_resources target description)
  set(RC_FILE_NAME ${target}.exe)
  set(RC_INTERNAL_NAME ${target})
  set(RC_DESCRIPTION "${description}")
  set(RC_VERSION ${TESSARY_VERSION})
  set(RC_VERSION_DOTS ${TESSARY_VERSION}.0)
  set(RC_VERSION_COMMAS ${version_commas})
  set(RC_COMPANY "${TESSARY_AUTHORS}")
  set(RC_COPYRIGHT "${TESSARY_COPYRIGHT}")
  set(RC_ICON ${windows_icon})
  set(RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(MANIFEST_DEPENDENCIES "${ARGV2}")
  set(MANIFEST_WINDOW_SETTINGS "${ARGV3}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(windows/program.manifest.in ${RC_MANIFEST} @ONLY)
  configure_file(windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
                              OBJECT_DEPENDS "${windows_icon};${RC_MANIFEST}")
  add_dependencies(${target} tessary-windows-icon)
endfunction()

if(TARGET tessary)
  tessary_windows_resources(tessary "Tessary command line: inspects and converts CSV files")
endif()
if(TARGET tessary-gui)
  # The window draws with the common controls of version 6 (visual styles) and scales itself on
  # each monitor; Qt asks for the same awareness, which the manifest then already gives.
  tessary_windows_resources(tessary-gui "Tessary: inspects and converts CSV files"
"  <dependency>
    <dependentAssembly>
      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"
                        processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>
    </dependentAssembly>
  </dependency>
"
"      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>
      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>
")
endif()

# What Windows reads from the programs' resources, for the installer's checks under Wine.
add_executable(tessary-show-resources EXCLUDE_FROM_ALL windows/show_resources.cpp)
set_target_properties(tessary-show-resources PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
target_link_options(tessary-show-resources PRIVATE -municode)
target_link_libraries(tessary-show-resources PRIVATE version)
