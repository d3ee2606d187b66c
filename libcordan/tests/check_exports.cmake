# cmake -DLIB=<libcordan.so> -P check_exports.cmake: fails unless `nm -D`
# lists every exported packet function as a defined text symbol.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D failed on ${LIB}")
endif()
foreach(fn wyvav_packet_alloc wyvav_new_packet wyvav_packet_ref wyvav_packet_unref wyvav_packet_free)
  if(NOT symbols MATCHES "[0-9a-f]+ T ${fn}\n")
    message(FATAL_ERROR "${fn} is not exported by ${LIB}")
  endif()
  message(STATUS "exported: ${fn}")
endforeach()
