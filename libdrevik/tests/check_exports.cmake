# Fails unless the shared library exports exactly the allowed functions, so
# its internals (and the common module that drevik_sadp links too) never
# interpose across libraries.
#   cmake -DLIB=... -DALLOWED="a;b" -P check_exports.cmake
#   cmake -DLIB=... -DHEADER=drevik.h -P check_exports.cmake
# With HEADER the allowed functions are those the public header declares:
# DREVIK_API declarations and the shape macros DREVIK_READ_FN/WRITE_FN/PLAIN_FN(name).
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ [TWDBRVi] (.+)$")
    set(sym ${CMAKE_MATCH_1})
    # Linker and sanitizer runtime hooks are not ours.
    if(NOT sym MATCHES "^(_init|_fini|_edata|_end|__bss_start|__odr_asan.*|__asan.*|__ubsan.*|__tsan.*|__sanitizer.*)$")
      list(APPEND exported ${sym})
    endif()
  endif()
endforeach()
list(SORT exported)
set(allowed ${ALLOWED})
if(HEADER)
  file(STRINGS ${HEADER} declarations REGEX "^DREVIK_")
endif()
foreach(line IN LISTS declarations)
  if(line MATCHES "^DREVIK_(READ|WRITE|PLAIN)_FN\\(([A-Za-z0-9_]+)\\);")
    list(APPEND allowed ${CMAKE_MATCH_2})
  elseif(line MATCHES "^DREVIK_API [^(]*[ *]([A-Za-z0-9_]+)\\(")
    list(APPEND allowed ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT allowed)
if(NOT exported STREQUAL allowed)
  message(FATAL_ERROR "exports of ${LIB}:\n  ${exported}\nexpected:\n  ${allowed}")
endif()
message(STATUS "exports: ${exported}")
