# Tests of the node tree, the transport dispatch, the UDP transport and the
# streams service (included from this folder's CMakeLists.txt).
# drevik_add_discovered_test comes from cmake/OstrelBuild.cmake.

add_library(drevik_streams_test_support STATIC streams_test_support.cpp)
target_link_libraries(drevik_streams_test_support PUBLIC drevik_core ostrel_testsupport GTest::gtest)
ostrel_warnings(drevik_streams_test_support)

drevik_add_discovered_test(NAME drevik_famtree_tests SOURCES famtree_test.cpp LIBS drevik_core LABELS tsan)

ostrel_add_test(NAME drevik_ss_wrap_tests SOURCES ss_wrap_test.cpp
                LIBS drevik_core drevik_streams_test_support fake_drevik_camera LABELS tsan)
ostrel_add_test(NAME drevik_udp_transport_tests SOURCES udp_transport_test.cpp
                LIBS drevik_core drevik_streams_test_support fake_drevik_camera LABELS tsan)
ostrel_add_test(NAME drevik_streams_service_tests SOURCES streams_service_test.cpp
                LIBS drevik_core drevik_streams_test_support drevik_test_support fake_drevik_camera LABELS tsan)
drevik_add_discovered_test(NAME drevik_streams_service_process_tests SOURCES streams_service_process_test.cpp
                           LIBS drevik_core drevik_streams_test_support drevik_test_support fake_drevik_camera
                           LABELS tsan)

# Parsers of datagrams and service messages from the network.
foreach(target udp_dispatch service_onmessage mirv_reply)
  ostrel_add_fuzz_target(NAME drevik_${target}_fuzz SOURCES fuzz/${target}_fuzz.cpp
                         LIBS drevik_core CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${target} LABELS tsan)
endforeach()
ostrel_add_fuzz_target(NAME drevik_cmdframe_deal_fuzz SOURCES fuzz/cmdframe_deal_fuzz.cpp
                       LIBS drevik_core fake_drevik_camera ostrel_testsupport CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/cmdframe_deal
                       LABELS tsan)
ostrel_add_test(NAME drevik_service_login_tests SOURCES service_login_test.cpp
                LIBS drevik_core drevik_streams_test_support drevik_test_support fake_drevik_camera LABELS tsan)
ostrel_add_test(NAME drevik_mirv_msg_tests SOURCES mirv_msg_test.cpp LIBS drevik_core LABELS tsan)
drevik_add_discovered_test(NAME drevik_api_tests SOURCES drevik_api_test.cpp
                           LIBS drevik_core drevik_streams_test_support drevik_test_support fake_drevik_camera
                           LABELS tsan)
drevik_add_discovered_test(NAME drevik_commands_tests SOURCES drevik_commands_test.cpp
                           LIBS drevik_core drevik_streams_test_support drevik_test_support fake_drevik_camera
                           LABELS tsan)
drevik_add_discovered_test(NAME drevik_streaming_commands_tests SOURCES drevik_streaming_commands_test.cpp
                           LIBS drevik_core drevik_streams_test_support drevik_test_support fake_drevik_camera
                           LABELS tsan)
drevik_add_discovered_test(NAME drevik_dispatch_tests SOURCES drevik_dispatch_test.cpp
                           LIBS drevik_core drevik_streams_test_support drevik_test_support fake_drevik_camera
                           LABELS tsan)
ostrel_add_fuzz_target(NAME drevik_recv_dispatch_fuzz SOURCES fuzz/drevik_recv_dispatch_fuzz.cpp
                       LIBS drevik_core CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/drevik_recv_dispatch LABELS tsan)
# Media, notices and concurrent requests end to end against the fake camera.
drevik_add_discovered_test(NAME drevik_media_e2e_tests SOURCES drevik_media_e2e_test.cpp
                           LIBS drevik_core drevik_streams_test_support drevik_test_support fake_drevik_camera
                           LABELS tsan)
drevik_add_discovered_test(NAME drevik_concurrency_tests SOURCES drevik_concurrency_test.cpp
                           LIBS drevik_core drevik_streams_test_support drevik_test_support fake_drevik_camera
                           LABELS tsan)
