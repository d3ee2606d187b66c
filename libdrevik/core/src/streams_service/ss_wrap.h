#pragma once
// Transport dispatch: every transport fills the same table of eleven
// operations and the streams service picks the table by transport type
// (1 and 11 WebSocket, 3 and 13 UDP). A connection is named towards its
// transport by the transport's own node id.
#include <cstdint>

#include "streams_service/com/av_channel_buffer_check.h"

// Callbacks a transport makes; service is the listener's user data (0 for
// outgoing connections), usrdata the value bound to the connection.
typedef void (*ss_wrap_onopen_fn)(uint64_t service, uint32_t conn, uint64_t usrdata);
typedef void (*ss_wrap_onclose_fn)(uint64_t service, uint32_t conn, uint64_t usrdata);
// One whole service message; the receiver may rewrite the bytes in place.
typedef void (*ss_wrap_onmessage_fn)(uint64_t service, uint32_t conn, uint64_t usrdata, uint32_t reserved, char* data,
                                     uint32_t size, uint32_t opcode);
typedef void (*ss_wrap_unused_fn)(void);

struct ss_wrap_callbacks_s {
    ss_wrap_onopen_fn onopen;  // 0
    ss_wrap_unused_fn entry1;
    ss_wrap_unused_fn entry2;
    ss_wrap_onclose_fn onclose;  // 3
    ss_wrap_onmessage_fn onmessage;  // 4
    ss_wrap_unused_fn entry5;
    uint64_t context;  // kept by the transport with the connection
};

enum { SS_WRAP_PARTS = 4, SS_WRAP_OPCODE_BINARY = 2 };
enum { SS_WRAP_CONNECT = 0, SS_WRAP_LISTEN = 1 };

struct ss_wrap_ops_s {
    int (*getpeeraddr)(uint32_t conn, uint32_t* ip, uint16_t* port);
    int (*getchannelinfo)(uint32_t conn, av_channel_framecount_s* entries, uint32_t max, uint32_t* count,
                          uint8_t roll);
    int (*getbufferinfo)(uint32_t conn, uint32_t* streambufflen, uint32_t* waitsnddatalen, uint8_t* jam);
    // Buffers without a pointer or with a length below 1 are skipped; the rest
    // go out as one unit in their order. 1 queued; -1 no such connection;
    // -2 closing; other values not sent.
    int (*sendframe)(uint32_t conn, uint8_t channel, uint8_t stream, uint8_t kind, const char* const* parts,
                     const uint32_t* lens, uint32_t opcode);
    int (*bind_usrdata)(uint32_t conn, uint64_t usrdata);
    int (*set_security_ssession)(uint32_t conn, const uint16_t* conv);
    int (*close)(uint32_t conn);
    int (*init)(void);
    // The new connection's id, 0 on failure. params: ss_param_s (connect) or
    // ss_service_param_s (listen).
    uint32_t (*create)(int mode, const void* params, const ss_wrap_callbacks_s* callbacks);
    int (*destroy)(uint32_t conn);
    int (*exit)(void);
};

// The table of a transport type, or null for any other type. Filled once by
// ss_wrap_init and read-only afterwards.
ss_wrap_ops_s* ss_wrap_get_ops(uint32_t type);

int ss_wrap_init(void);
int ss_wrap_exit(void);

// Each forwards to its entry; an unknown type or an empty entry gives -1.
int ss_wrap_getpeeraddr(uint32_t conn, uint32_t type, uint32_t* ip, uint16_t* port);
int ss_wrap_getchannelinfo(uint32_t conn, uint32_t type, av_channel_framecount_s* entries, uint32_t max,
                           uint32_t* count, uint8_t roll);
int ss_wrap_getbufferinfo(uint32_t conn, uint32_t type, uint32_t* streambufflen, uint32_t* waitsnddatalen,
                          uint8_t* jam);
int ss_wrap_sendframe(uint32_t conn, uint32_t type, uint8_t channel, uint8_t stream, uint8_t kind,
                      const char* const* parts, const uint32_t* lens, uint32_t opcode);
int ss_wrap_bind_usrdata(uint32_t conn, uint32_t type, uint64_t usrdata);
int ss_wrap_set_security_ssession(uint32_t conn, uint32_t type, const uint16_t* conv);
int ss_wrap_close(uint32_t conn, uint32_t type);
int ss_wrap_destroy(uint32_t conn, uint32_t type);
// Picks the table by the parameters' first field; 0 for an unknown type.
uint32_t ss_wrap_create(int mode, const void* params, const ss_wrap_callbacks_s* callbacks);
