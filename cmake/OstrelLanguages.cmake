# Translations embedded under ":/language/": the program's own and the
# toolkit's catalogues (compiled here by lrelease) and Qt's from the system. Debian's qt_zh_CN.qm only names the module catalogues below, and
# QTranslator loads them from its own folder, failing entirely when one is
# missing, so all of them are embedded next to it.
#
#   ostrel_language_resources(<out var> <name> <the program's .ts files...>)
# writes <name>.qrc into the current binary folder and sets <out var> to the
# compiled resource source to add to a target.
find_package(Qt5LinguistTools REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/../libvarnel/translations/varnel_translations.cmake)

function(ostrel_language_resources out name)
  qt5_add_translation(qm_files ${ARGN} ${VARNEL_TRANSLATIONS})
  get_target_property(qmake Qt5::qmake IMPORTED_LOCATION)
  execute_process(COMMAND ${qmake} -query QT_INSTALL_TRANSLATIONS
    OUTPUT_VARIABLE query OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  find_path(OSTREL_QT_TRANSLATIONS_DIR qt_zh_CN.qm PATHS ${query} /usr/share/qt5/translations NO_DEFAULT_PATH)
  if(NOT OSTREL_QT_TRANSLATIONS_DIR)
    message(FATAL_ERROR "Qt's Chinese translations are missing (Debian package qttranslations5-l10n)")
  endif()
  set(catalogues qt_zh_CN qtbase_zh_CN qtscript_zh_CN qtmultimedia_zh_CN qtxmlpatterns_zh_CN qt_en)
  set(text "<RCC>\n  <qresource prefix=\"/language\">\n")
  foreach(qm IN LISTS qm_files)
    get_filename_component(qm_name ${qm} NAME)
    string(APPEND text "    <file alias=\"${qm_name}\">${qm}</file>\n")
  endforeach()
  foreach(catalogue IN LISTS catalogues)
    string(APPEND text "    <file alias=\"${catalogue}.qm\">${OSTREL_QT_TRANSLATIONS_DIR}/${catalogue}.qm</file>\n")
  endforeach()
  string(APPEND text "  </qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc CONTENT "${text}")
  qt5_add_resources(rcc ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
  set(${out} ${rcc} PARENT_SCOPE)
endfunction()
