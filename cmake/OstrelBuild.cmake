# Common build settings and helpers shared by every deliverable.
include_guard(GLOBAL)

option(OSTREL_BUILD_TESTS "Build the test programs" ON)
option(OSTREL_BUILD_BENCH "Build the benchmark programs" ON)
set(OSTREL_SANITIZE "" CACHE STRING "Sanitizers: empty, 'asan' (address+undefined) or 'tsan'")
option(OSTREL_FUZZ "Build fuzz targets with libFuzzer (clang only)" OFF)

# Test builds link hundreds of programs against the same internal
# libraries; as shared libraries each is on disk once instead of in every
# program. Release builds keep them static. The test programs' own support
# libraries (under a tests folder) stay static: they carry GoogleTest, which
# must be one copy per program, or a failure inside a shared one would be
# counted by a copy nobody reads. Any other library that must stay static
# (one hidden inside each library that links it) says so before it is made:
#   set_property(GLOBAL APPEND PROPERTY OSTREL_KEEP_STATIC name)
option(OSTREL_SHARED_INTERNALS "Build the internal static libraries as shared ones" OFF)
if(OSTREL_SHARED_INTERNALS)
  function(add_library name kind)
    get_property(keep GLOBAL PROPERTY OSTREL_KEEP_STATIC)
    if(kind STREQUAL "STATIC" AND NOT "IMPORTED" IN_LIST ARGN AND NOT name IN_LIST keep
       AND NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests(/|$)")
      _add_library(${name} SHARED ${ARGN})
      set_property(GLOBAL APPEND PROPERTY OSTREL_MADE_SHARED ${name})
    else()
      _add_library(${name} ${kind} ${ARGN})
    endif()
  endfunction()
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Hundreds of test programs are linked per build; mold links them in about
# half the time of lld, and lld in half the time of the default linker. The
# fastest one the compiler can drive is used.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=mold" OSTREL_HAVE_MOLD)
if(OSTREL_HAVE_MOLD)
  add_link_options(-fuse-ld=mold)
else()
  check_linker_flag(CXX "-fuse-ld=lld" OSTREL_HAVE_LLD)
  if(OSTREL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Some packages' compile flags carry -pthread (so _REENTRANT) and others do
# not; a precompiled header is refused by every source whose macros differ
# from its donor's. With the flag everywhere, every source matches.
add_compile_options(-pthread)

# Each of the hundreds of test programs carries its own copy of the line
# tables; compressed, they take about a third of the disk and link as fast.
if(OSTREL_HAVE_MOLD OR OSTREL_HAVE_LLD)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

if(OSTREL_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(OSTREL_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT OSTREL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "OSTREL_SANITIZE must be empty, asan or tsan")
endif()

if(OSTREL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for our own targets only; third-party headers come in as SYSTEM.
set(OSTREL_WARNINGS -Wall -Wextra)
function(ostrel_warnings target)
  target_compile_options(${target} PRIVATE ${OSTREL_WARNINGS})
endfunction()

# Qt 5 with automoc/uic/rcc on the targets that ask for it.
macro(ostrel_find_qt)
  find_package(Qt5 5.15 REQUIRED COMPONENTS ${ARGN})
endmacro()

function(ostrel_qt_target target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
endfunction()

# ostrel_qt_pch(target [header ...]): a precompiled header of the Qt Core
# classes most sources of a big Qt library start with, plus the headers named.
# Parsing them is most of the compile time of a typical source there.
function(ostrel_qt_pch target)
  if(OSTREL_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(headers QByteArray QDateTime QList QMap QMutex QObject QSharedPointer QString QStringList
                QThread QTimer QVariant ${ARGN})
    list(TRANSFORM headers PREPEND "<")
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

find_package(GTest QUIET)
find_package(Threads REQUIRED)

# Test programs: their own sources build unoptimised (under ASan an optimised
# test file takes three to four times as long and the tests need no speed; the
# code under test keeps the build's flags) and, with GCC, share one
# precompiled GoogleTest header. The donor's flags match every test source:
# -fPIC because Qt's targets add it anyway, nothing Qt in the header.
option(OSTREL_PCH "Precompiled headers (GCC builds)" ON)
set(OSTREL_TEST_OPTIONS -O0 -fPIC)
if(OSTREL_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND GTest_FOUND AND NOT TARGET ostrel_test_pch)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/ostrel_pch/test_pch.cpp CONTENT "")
  add_library(ostrel_test_pch OBJECT ${CMAKE_BINARY_DIR}/ostrel_pch/test_pch.cpp)
  target_link_libraries(ostrel_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_compile_options(ostrel_test_pch PRIVATE ${OSTREL_TEST_OPTIONS} ${OSTREL_WARNINGS})
  target_precompile_headers(ostrel_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>
    <atomic> <chrono> <functional> <map> <memory> <mutex> <string> <thread> <vector>)
endif()

# ostrel_test_program(target sources): the test-program settings above.
function(ostrel_test_program target sources)
  target_compile_options(${target} PRIVATE ${OSTREL_TEST_OPTIONS})
  if(TARGET ostrel_test_pch)
    target_precompile_headers(${target} REUSE_FROM ostrel_test_pch)
    # The C-interface checks are compiled as C and must see only what they include.
    foreach(src IN LISTS sources)
      if(src MATCHES "\\.c$")
        set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
endfunction()

# ostrel_links_qt(target out): whether target links Qt, directly or through
# the libraries it links.
function(ostrel_links_qt target out)
  ostrel_links_matching(${target} "^Qt5::" found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# ostrel_links_matching(target regex out): whether target links a target
# whose name matches regex, directly or through the libraries it links.
function(ostrel_links_matching target regex out)
  set(found FALSE)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR NOT TARGET "${item}")
      continue()
    endif()
    list(APPEND seen "${item}")
    if(item MATCHES "${regex}")
      set(found TRUE)
      break()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
    if(NOT imported)
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# ASan records allocation stacks by frame pointers (fast_unwind_on_malloc=1,
# scripts/sanitizer-env.sh): the full unwinder cost most of the run time of a
# busy test. Debian's Qt has no frame pointers, so the leak suppressions that
# name Qt frames match only with full traces: programs on Qt get them. Run at
# the end of the folder, when every library the test links is known.
# (Deferred with the name spelled out: a deferred call reads its arguments late.)
function(ostrel_full_traces_if_qt target)
  ostrel_links_qt(${target} qt)
  if(qt)
    if(ARGN)
      set(tests ${ARGN})
    else()
      set(tests ${target})
    endif()
    foreach(test IN LISTS tests)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                   "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
    endforeach()
  endif()
endfunction()

# A GoogleTest program whose cases passed with some skipped exits with this
# (common/testsupport/skip_exit_code.h), so ctest reports it as not run.
set(OSTREL_SKIP_EXIT_CODE 77)

# ostrel_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [QT] [TIMEOUT s] [SHARDS n])
# One GoogleTest program registered as one ctest. Label "tsan" marks programs
# whose threads meet only through std/pthread primitives. SHARDS n registers
# it as n ctests "name/0".."name/n-1", each running every n-th case (in one
# process, so cases still share it), so that a long program runs in parallel.
function(ostrel_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT OSTREL_BUILD_TESTS)
    return()
  endif()
  if(OSTREL_SANITIZE STREQUAL "tsan" AND NOT "tsan" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ostrel_testsupport ostrel_skip_exit_code GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  ostrel_warnings(${T_NAME})
  ostrel_test_program(${T_NAME} "${T_SOURCES}")
  if(T_QT)
    ostrel_qt_target(${T_NAME})
  endif()
  set(tests ${T_NAME})
  if(T_SHARDS AND T_SHARDS GREATER 1)
    set(tests "")
    math(EXPR last "${T_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${T_NAME}/${shard} COMMAND ${T_NAME})
      set_tests_properties(${T_NAME}/${shard} PROPERTIES ENVIRONMENT
                           "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard};${T_ENV}")
      list(APPEND tests ${T_NAME}/${shard})
    endforeach()
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(T_ENV)
      set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
    endif()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL ostrel_full_traces_if_qt [[${T_NAME}]] ${tests})")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE ${OSTREL_SKIP_EXIT_CODE})
  if(T_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# drevik_add_discovered_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# Like ostrel_add_test, but every test case runs in a process of its own: for
# cases that depend on process-wide state (a protocol library started once,
# node ids, memory settings).
include(GoogleTest)
function(drevik_add_discovered_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT OSTREL_BUILD_TESTS)
    return()
  endif()
  if(OSTREL_SANITIZE STREQUAL "tsan" AND NOT "tsan" IN_LIST T_LABELS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ostrel_testsupport ostrel_skip_exit_code GTest::gtest GTest::gtest_main Threads::Threads)
  ostrel_warnings(${T_NAME})
  ostrel_test_program(${T_NAME} "${T_SOURCES}")
  # The cases are made at test time, so the traces rule above is decided now,
  # on the libraries known so far (those the folder's tests link).
  set(traces "")
  ostrel_links_qt(${T_NAME} qt)
  if(qt)
    set(traces ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
  endif()
  gtest_discover_tests(${T_NAME} TEST_PREFIX "${T_NAME}." DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" SKIP_RETURN_CODE ${OSTREL_SKIP_EXIT_CODE}
                                  ${traces})
endfunction()

# ostrel_ctest_labels_of(src out): the CTest labels a source file asks for in
# its first line "// ctest-labels: a b" (none without one).
function(ostrel_ctest_labels_of src out)
  file(STRINGS ${src} marker REGEX "^// ctest-labels:")
  set(labels "")
  if(marker)
    list(GET marker 0 first)
    string(REGEX REPLACE "^// ctest-labels:[ ]*" "" first "${first}")
    string(REPLACE " " ";" labels "${first}")
  endif()
  set(${out} "${labels}" PARENT_SCOPE)
endfunction()

# ostrel_ctest_shards_of(src out): the number of ctest shards a source asks
# for in a first-lines marker "// ctest-shards: n" (1 without one): a long
# program of independent cases then runs in n processes side by side.
function(ostrel_ctest_shards_of src out)
  file(STRINGS ${src} marker REGEX "^// ctest-shards:" LIMIT_COUNT 1)
  set(shards 1)
  if(marker)
    string(REGEX REPLACE "^// ctest-shards:[ ]*([0-9]+).*" "\\1" shards "${marker}")
  endif()
  set(${out} ${shards} PARENT_SCOPE)
endfunction()

# ostrel_add_fuzz_target(NAME name SOURCES ... [LIBS ...] [CORPUS dir] [RUNS n] [MAXLEN n] [LABELS ...])
# The sources define LLVMFuzzerTestOneInput. In the normal build the target is
# linked with our replay driver (seed corpus + seeded random/mutated inputs) and
# registered as a ctest; with OSTREL_FUZZ it is linked with libFuzzer instead.
function(ostrel_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS;RUNS;MAXLEN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 3000)
  endif()
  if(NOT F_MAXLEN)
    set(F_MAXLEN 4096)
  endif()
  if(OSTREL_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # scripts/fuzz.sh finds the seed corpus of a target here.
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-corpora/${F_NAME} "${F_CORPUS}")
    return()
  endif()
  if(NOT OSTREL_BUILD_TESTS)
    return()
  endif()
  if(OSTREL_SANITIZE STREQUAL "tsan" AND NOT "tsan" IN_LIST F_LABELS)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} ostrel_fuzz_driver)
  ostrel_warnings(${F_NAME})
  set(args --runs ${F_RUNS} --max-len ${F_MAXLEN})
  if(F_CORPUS)
    list(APPEND args --corpus ${F_CORPUS})
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${args})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL ostrel_full_traces_if_qt [[${F_NAME}]])")
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 300 LABELS "fuzz;${F_LABELS}")
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
function(ostrel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A library made shared by OSTREL_SHARED_INTERNALS must not carry GoogleTest
# (a second copy in the program would count failures nobody reads): checked
# once every folder is read (called from the top folder).
function(ostrel_check_shared_internals)
  get_property(made GLOBAL PROPERTY OSTREL_MADE_SHARED)
  foreach(name IN LISTS made)
    ostrel_links_matching(${name} "^GTest::|^gtest$|^gmock$" carries)
    if(carries)
      message(FATAL_ERROR "${name} links GoogleTest, so it must stay static: "
                          "set_property(GLOBAL APPEND PROPERTY OSTREL_KEEP_STATIC ${name}) before it is made")
    endif()
  endforeach()
endfunction()
