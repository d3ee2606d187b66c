# The toolkit's icon font is drawn by our own generator script at build time and
# embedded as ":/font/controlIconFont.ttf". Sets VARNEL_FONT_RESOURCES to the
# generated resource source for the library.

# Debian's python3-fonttools lives with the system interpreter, which may not be
# the first python3 on PATH; take the first one that can import fontTools.
if(NOT VARNEL_FONT_PYTHON)
  find_program(VARNEL_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(VARNEL_PATH_PYTHON python3)
  foreach(candidate IN ITEMS ${VARNEL_SYSTEM_PYTHON} ${VARNEL_PATH_PYTHON})
    execute_process(COMMAND ${candidate} -c "import fontTools.fontBuilder"
                    RESULT_VARIABLE import_result OUTPUT_QUIET ERROR_QUIET)
    if(import_result EQUAL 0)
      set(VARNEL_FONT_PYTHON ${candidate} CACHE FILEPATH "Python 3 with fontTools, runs the icon font generator")
      break()
    endif()
  endforeach()
endif()
if(NOT VARNEL_FONT_PYTHON)
  message(FATAL_ERROR "The icon font needs python3 with fontTools (Debian package python3-fonttools)")
endif()

set(VARNEL_ICON_FONT ${CMAKE_CURRENT_BINARY_DIR}/font/controlIconFont.ttf)
add_custom_command(
  OUTPUT ${VARNEL_ICON_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/font
  COMMAND ${VARNEL_FONT_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_icon_font.py ${VARNEL_ICON_FONT}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_icon_font.py
  COMMENT "Generating the icon font controlIconFont.ttf"
  VERBATIM)

file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/varnel.qrc CONTENT [[
<RCC>
    <qresource prefix="/font">
        <file alias="controlIconFont.ttf">@VARNEL_ICON_FONT@</file>
    </qresource>
</RCC>
]] @ONLY)
qt5_add_resources(VARNEL_FONT_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/varnel.qrc)
