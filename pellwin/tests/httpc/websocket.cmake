# The session WebSocket endpoint on a real HTTP server with real clients.
ostrel_add_test(NAME pellwin_httpc_websocket_tests
  SOURCES websocket_upgrade_test.cpp websocket_session_test.cpp websocket_answers_test.cpp websocket_limits_test.cpp
  LIBS pellwin_httpc_websocket pellwin_model pellwin_test_rpc Boost::boost OpenSSL::SSL
  LABELS tsan)
ostrel_add_fuzz_target(NAME pellwin_ws_dispatch_fuzz SOURCES fuzz/dispatch_fuzz.cpp
  LIBS pellwin_httpc_websocket CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pellwin_ws_dispatch_fuzz LABELS tsan)
# The endpoint with a camera opened for the session, end to end.
ostrel_add_test(NAME pellwin_httpc_websocket_camera_tests SOURCES websocket_camera_test.cpp
  LIBS pellwin_httpc_websocket pellwin_model pellwin_logic pellwin_uauser pellwin_global pellwin_test_rpc
    pellwin_test_runkey qerpc_peer_camera fake_qemq_broker Boost::boost OpenSSL::SSL OpenSSL::Crypto
  LABELS tsan)
