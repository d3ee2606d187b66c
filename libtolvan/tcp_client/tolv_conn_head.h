#pragma once
// The 16-byte frame header of every byte on a camera connection.
#include <cstdint>
#include <cstring>

namespace tolvan {

struct tolv_conn_head_s {
    uint32_t magic;
    uint8_t version;
    uint8_t reserved[3];
    uint8_t type;
    uint8_t head_size;
    uint16_t value;
    uint32_t length;
};
static_assert(sizeof(tolv_conn_head_s) == 16, "frame header is 16 bytes");

constexpr uint32_t TOLV_CONN_MAGIC = 0xF1F2F3F4u;
constexpr int TOLV_CONN_HEAD_SIZE = 16;

enum tolv_conn_type : uint8_t {
    TOLV_CONN_LOGIN = 1,
    TOLV_CONN_CLOSE = 2,
    TOLV_CONN_KEEPALIVE = 3,
    TOLV_CONN_DATA = 4,
    TOLV_CONN_INTERNAL_CMD = 5,
    TOLV_CONN_AUTH_INFO = 6,
};

// Bytes 8 and 9 read as one word: type | head size << 8.
enum : uint16_t {
    TOLV_WORD_AUTH_INFO = 0x1006,
    TOLV_WORD_LOGIN = 0x1001,
    TOLV_WORD_CLOSE = 0x1002,
    TOLV_WORD_KEEPALIVE = 0x1003,
    TOLV_WORD_DATA = 0x1004,
};

inline tolv_conn_head_s tolv_conn_head(uint8_t type, uint16_t value, uint32_t length) {
    tolv_conn_head_s h;
    std::memset(&h, 0, sizeof(h));
    h.magic = TOLV_CONN_MAGIC;
    h.version = 1;
    h.type = type;
    h.head_size = TOLV_CONN_HEAD_SIZE;
    h.value = value;
    h.length = length;
    return h;
}

inline uint16_t tolv_type_word(const tolv_conn_head_s& h) {
    return static_cast<uint16_t>(h.type | (h.head_size << 8));
}

}  // namespace tolvan
