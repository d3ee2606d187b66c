# The application folder <build>/app/: the programs of the running system and
# the data files they read beside themselves. The programs are linked straight
# into it (their runtime output folder), so no copy can go stale; data files
# are copied by rules that depend on their sources. Build-tree rpaths stay
# absolute, so a copy of the folder runs as well.
include_guard(GLOBAL)

set(OSTREL_APP_DIR ${CMAKE_BINARY_DIR}/app)

# ostrel_app_file(<source> <name in the folder> <target>...): copies the
# source into the folder whenever it changes; the copy is made by every
# build, and before each of the targets that exists.
function(ostrel_app_file source name)
  set(copy ${OSTREL_APP_DIR}/${name})
  get_filename_component(folder ${copy} DIRECTORY)
  string(MAKE_C_IDENTIFIER "ostrel_app_${name}" rule)
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copy}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${rule} ALL DEPENDS ${copy})
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      add_dependencies(${target} ${rule})
    endif()
  endforeach()
endfunction()

# ostrel_app_folder(): run once at the end of the top-level list, when every
# folder has made its targets. A program or file that does not exist yet is
# left out and joins the folder at the first configure that sees it.
function(ostrel_app_folder)
  foreach(program Ostrel OstrelDaemon pellwin)
    if(TARGET ${program})
      set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OSTREL_APP_DIR})
    endif()
  endforeach()
  # The licence texts the About dialog opens.
  ostrel_app_file(${CMAKE_SOURCE_DIR}/ostrel/licenses/open-source-licenses.txt "Open Source Software Licenses"
                  Ostrel)
  # The agent's configuration, which the client hands it with -c: the
  # deployment's own file once the agent has one, its sample until then.
  foreach(service ${CMAKE_SOURCE_DIR}/pellwin/conf/service.json ${CMAKE_SOURCE_DIR}/pellwin/config/service.sample.json)
    if(EXISTS ${service})
      ostrel_app_file(${service} config/service.json Ostrel pellwin)
      break()
    endif()
  endforeach()
  # The programs read their translations from their resources; no catalogue
  # lies in the folder.
endfunction()
