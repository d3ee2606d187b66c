# The session WebSocket "/ws/pellora": its controller, read task, message
# dispatch and the teardown of a session whose socket ended.
find_package(Boost 1.74 REQUIRED)
add_library(pellwin_httpc_websocket STATIC httpc/websocket.cpp httpc/websocket_read.cpp httpc/websocket_dispatch.cpp
            httpc/websocket_teardown.cpp)
target_include_directories(pellwin_httpc_websocket PUBLIC ${PELLWIN_ROOT})
target_link_libraries(pellwin_httpc_websocket PUBLIC pellwin_httpserver pellwin_global_sessions Boost::boost
                      PRIVATE pellwin_global pellwin_asioserver pellwin_logs pellwin_lowutil pellwin_pbjson_number)
ostrel_warnings(pellwin_httpc_websocket)
