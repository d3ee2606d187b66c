#pragma once
// Application messages of libdrevik and drevik_sadp: the 64-byte header, its
// validity check, and the request waiters through which a blocking request
// finds its reply. Part of the common module (log tag "MIRV_COM").
#include <pthread.h>

#include <cstdint>

enum : uint32_t { MIRV_MSG_MAGIC = 0x6E7F8A9Bu };
enum { MIRV_MSG_HEAD_LEN = 64 };

// Little-endian on the wire, as on this host.
struct mirv_msg_head_s {
    uint32_t magic;
    uint16_t version;  // 1 in every message built here
    uint8_t stream;  // live stream index where the command says so
    uint8_t flags;
    uint64_t reserved0;
    uint32_t command;  // group << 16 | operation
    uint32_t result;  // the device's result in a reply; 0 in requests
    uint32_t value;  // command-specific argument
    uint32_t reserved1;
    uint64_t token;  // the request's waiter; 0 when no reply is awaited
    uint64_t reserved2;
    uint64_t reserved3;
    uint32_t reserved4;
    uint32_t length;  // payload bytes after the header
};
static_assert(sizeof(mirv_msg_head_s) == MIRV_MSG_HEAD_LEN, "the header is 64 bytes");

// 1 when `len` bytes at msg are one whole message with a valid header.
int mirv_check_msg_valid(const void* msg, uint32_t len);

// One outstanding request that expects a reply.
struct mirv_msg_userdata_s {
    uint32_t list_tag;  // 1 free list, 2 busy list, 0 none
    pthread_cond_t cond;
    uint8_t answered;
    uint64_t token;  // matched by value; never dereferenced from the wire
    mirv_msg_head_s reply;
    mirv_msg_head_s* head_out;
    uint8_t* buf;
    uint32_t* buf_len;  // capacity on entry, bytes copied after the reply
    mirv_msg_userdata_s* prev;
    mirv_msg_userdata_s* next;
};

enum { MIRV_LIST_NONE = 0, MIRV_LIST_FREE = 1, MIRV_LIST_BUSY = 2 };

// Pre-allocates `count` waiters (none below 1). The first call only counts.
void mirv_msg_userdata_init(int count);
// A waiter in the busy list, or null when none can be had. Each destination
// may be null; a buffer given with its length is zero-filled.
mirv_msg_userdata_s* mirv_msg_userdata_new(mirv_msg_head_s* head_out, uint8_t* buf, uint32_t* buf_len);
// The token that goes into the request's header.
uint64_t mirv_msg_userdata_token(const mirv_msg_userdata_s* waiter);
// Delivers a reply to the busy waiter holding `token`; any other token is
// dropped with a warning. The payload is copied under the busy-list mutex.
void mirv_msg_userdata_signal(uint64_t token, const mirv_msg_head_s* head, const uint8_t* payload, uint32_t len);
// Waits for the reply: 114 on time-out, 111 when the waiter is not busy,
// else the reply's result. The waiter is free again on return.
uint32_t mirv_msg_userdata_wait_and_free(mirv_msg_userdata_s* waiter, uint32_t timeout_ms);
// Releases a waiter whose request could not be sent.
void mirv_msg_userdata_free(mirv_msg_userdata_s* waiter);

// Waiters in the free and in the busy list (tests, statistics).
uint32_t mirv_msg_userdata_free_count(void);
uint32_t mirv_msg_userdata_busy_count(void);
