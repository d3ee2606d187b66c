#pragma once
// Inside the library interface: the common check of every request, the
// request template, and the receive dispatch of application messages.
#include <cstdint>

#include "drevik/drevik.h"

// 100; 101 not running ("sdk is not running"); 105 no session.
int _check_sdk_init_and_handle(mirv_session_s* session);

// One request on stream 16 of the session: header (magic, version 1, stream
// byte, command, value, the waiter's token, payload length) and payload, then
// the wait. timeout_ms 0 sends without waiting. The reply's payload goes into
// reply (capacity *reply_len, bytes copied after). Returns the camera's
// result, 114 on time-out, or the failing step's code.
int _drevik_send_req_recv_rsp(mirv_session_s* session, uint8_t channel, uint32_t command, uint8_t stream,
                              uint32_t value, const uint8_t* payload, uint32_t len, uint32_t timeout_ms,
                              uint8_t* reply, uint32_t* reply_len);

// Every application message of a session arrives here (on the transport
// thread): the header is checked and replies on stream 16 reach their waiter.
void _func_recv_data_callback(mirv_session_s* session, uint8_t channel, uint8_t stream, const uint8_t* data,
                              uint32_t len, void* userdata);
