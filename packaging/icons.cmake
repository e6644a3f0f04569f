# The program's icon, drawn once as icons/tessary.svg and rendered at build time with rsvg-convert:
# tessary_render_icon(VARIABLE SIZE...) renders it at each size into icons/SIZE.png in the build
# tree and sets VARIABLE to those files.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(TESSARY_ICON_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/icons/tessary.svg)
set(TESSARY_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)

function(tessary_render_icon variable)
  set(files)
  foreach(size IN LISTS ARGN)
    set(png ${TESSARY_ICON_DIR}/${size}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARY_ICON_DIR}
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${TESSARY_ICON_SOURCE}
      DEPENDS ${TESSARY_ICON_SOURCE}
      VERBATIM)
    list(APPEND files ${png})
  endforeach()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()
