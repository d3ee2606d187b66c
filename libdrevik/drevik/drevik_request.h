#pragma once
// Inside the library interface: the common check of every request, the
// request template with its argument shapes, and the receive dispatch of
// application messages.
#include <cstdint>

#include "drevik/drevik.h"

// The session a reply waiter belongs to: a request's waiter is completed
// only by a reply that arrives on the same session.
inline uint64_t drevik_reply_session(const mirv_session_s* session) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(session));
}

// 100; 101 not running ("sdk is not running"); 105 no session.
int _check_sdk_init_and_handle(mirv_session_s* session);

// One request on stream 16 of the session: header (magic, version 1, stream
// byte, command, value, the waiter's token, payload length) and payload, then
// the wait. A payload is attached only when pointer and length are non-zero.
// timeout_ms 0 sends without waiting. The reply's payload goes into reply
// (zeroed for its capacity *reply_len first; bytes copied after). Returns the
// camera's result, 114 on time-out, or the failing step's code.
int _drevik_send_req_recv_rsp(mirv_session_s* session, uint8_t channel, uint32_t command, uint8_t stream,
                              uint32_t value, const uint8_t* payload, uint32_t len, uint32_t timeout_ms,
                              uint8_t* reply, uint32_t* reply_len);

// The argument shapes of the request functions. `fn` names the exported
// function in the lines of its own checks, which come before anything else.
// read: the reply is copied into buf (capacity *len, bytes copied after);
// 108 for a null buf, 109 for a null len or a capacity of 0.
int drevik_request_read(const char* fn, mirv_session_s* session, uint8_t channel, uint32_t command,
                        uint32_t timeout_ms, uint8_t* buf, uint32_t* len);
// write: a required payload; 108 when null, 109 when its length is 0.
int drevik_request_write(const char* fn, mirv_session_s* session, uint8_t channel, uint32_t command,
                         uint32_t timeout_ms, const uint8_t* payload, uint32_t len);
// plain and value: no payload; value goes into the header's value field.
int drevik_request_value(mirv_session_s* session, uint8_t channel, uint32_t command, uint32_t value,
                         uint32_t timeout_ms);
inline int drevik_request_plain(mirv_session_s* session, uint8_t channel, uint32_t command, uint32_t timeout_ms) {
    return drevik_request_value(session, channel, command, 0, timeout_ms);
}

// Every application message of a session arrives here (on the transport
// thread): the header is checked, replies on stream 16 reach their waiter,
// notices and media the application's callbacks.
void _func_recv_data_callback(mirv_session_s* session, uint8_t channel, uint8_t stream, const uint8_t* data,
                              uint32_t len, void* userdata);
