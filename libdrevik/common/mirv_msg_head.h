#ifndef DREVIK_MIRV_MSG_HEAD_H
#define DREVIK_MIRV_MSG_HEAD_H
/* The 64-byte header in front of every application message the client and
 * the search library exchange with cameras. Plain C so the public interfaces
 * can carry it. Integers are little-endian on the wire; the record is packed,
 * so it can be laid over any received buffer, aligned or not. */
#include <stddef.h>
#include <stdint.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "mirv_msg_head_s is laid over little-endian wire bytes"
#endif

#define MIRV_MSG_MAGIC 0x6E7F8A9Bu
#define MIRV_MSG_HEAD_LEN 64u
#define MIRV_MSG_VERSION 1u

typedef struct __attribute__((packed)) mirv_msg_head_s {
    uint32_t magic;     /* MIRV_MSG_MAGIC */
    uint16_t version;   /* MIRV_MSG_VERSION in what we build; not checked on receipt */
    uint8_t stream;     /* live stream index of live requests and media, else 0 */
    uint8_t flags;      /* 0 here; the search library marks an encrypted payload */
    uint64_t reserved0; /* 0 */
    uint32_t command;   /* group << 16 | operation */
    uint32_t result;    /* reply: the device's result (100 success); request: 0 */
    uint32_t value;     /* command-specific argument, progress or event value */
    uint32_t reserved1; /* 0 */
    uint64_t token;     /* names the request's waiter; 0 when no reply is awaited */
    uint64_t iv_seed;   /* 0 here; the search library's IV seed */
    uint64_t instance_stamp; /* 0 here; the search library's instance value */
    uint32_t reserved2; /* 0 */
    uint32_t length;    /* payload bytes after the header */
} mirv_msg_head_s;

#ifdef __cplusplus
#define MIRV_MSG_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define MIRV_MSG_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

MIRV_MSG_STATIC_ASSERT(sizeof(mirv_msg_head_s) == 64, "header is 64 bytes");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, magic) == 0, "magic at 0");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, version) == 4, "version at 4");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, stream) == 6, "stream at 6");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, flags) == 7, "flags at 7");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, reserved0) == 8, "reserved at 8");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, command) == 16, "command at 16");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, result) == 20, "result at 20");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, value) == 24, "value at 24");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, reserved1) == 28, "reserved at 28");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, token) == 32, "token at 32");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, iv_seed) == 40, "IV seed at 40");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, instance_stamp) == 48, "instance stamp at 48");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, reserved2) == 56, "reserved at 56");
MIRV_MSG_STATIC_ASSERT(offsetof(mirv_msg_head_s, length) == 60, "length at 60");

#endif
