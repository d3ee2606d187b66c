# The toolkit's own texts, for the programs that use the toolkit: each compiles
# them with lrelease (qt5_add_translation) and embeds varnel_zh_CN.qm and
# varnel_en.qm under ":/language/". The English file holds no messages, so
# English shows the source texts. After changing a text of the toolkit:
#   lupdate -no-obsolete -locations none libvarnel/*.cpp libvarnel/*.h libvarnel/*.ui \
#     libvarnel/helper/*.cpp -ts libvarnel/translations/varnel_zh_CN.ts libvarnel/translations/varnel_en.ts
set(VARNEL_TRANSLATIONS
  ${CMAKE_CURRENT_LIST_DIR}/varnel_zh_CN.ts
  ${CMAKE_CURRENT_LIST_DIR}/varnel_en.ts)
