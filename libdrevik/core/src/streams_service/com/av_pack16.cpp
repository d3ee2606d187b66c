#include "streams_service/com/av_pack16.h"

#include <algorithm>
#include <cstring>

uint32_t pack_lendata_pad16(uint8_t* buf, uint32_t* offset, const uint8_t* data, uint32_t len) {
    uint32_t at = *offset;
    buf[at] = static_cast<uint8_t>(len >> 8);
    buf[at + 1] = static_cast<uint8_t>(len);
    at += 2;
    if (len > 0) std::memcpy(buf + at, data, len);
    at += len;
    const uint32_t pad = 16 - at % 16;
    std::memset(buf + at, 0, pad);
    *offset = at + pad;
    return pad;
}

int pack_payload_pad16(uint8_t* buf, uint32_t* offset, const uint8_t* data, int len) {
    uint32_t at = *offset;
    if (len > 0) {
        std::memcpy(buf + at, data, static_cast<size_t>(len));
        at += static_cast<uint32_t>(len);
    }
    const uint32_t pad = (16 - at % 16) % 16;
    std::memset(buf + at, 0, pad);
    *offset = at + pad;
    return static_cast<int>(pad);
}

// The 16-byte head has room for 15 data bytes after its first byte; longer
// data is cut there rather than written past the head.
int pack_head16(uint8_t* head, const uint8_t* data, uint32_t len, uint32_t kind) {
    std::memset(head, 0, 16);
    head[0] = static_cast<uint8_t>((kind - 1) & 7);
    if (data != nullptr && len > 0) std::memcpy(head + 1, data, std::min<uint32_t>(len, 15));
    return 0;
}

int pack_head16_ex(uint8_t* head, int flag, uint16_t number, uint32_t kind, uint32_t size, const uint8_t* data,
                   uint32_t len) {
    std::memset(head, 0, 16);
    head[0] = static_cast<uint8_t>(((kind - 1) & 7) | ((((size - 2) / 2) & 7) << 3) | (flag >= 1 ? 0x40 : 0));
    if (data != nullptr && len > 0) std::memcpy(head + 1, data, std::min<uint32_t>(len, 15));
    head[14] = static_cast<uint8_t>(number >> 8);
    head[15] = static_cast<uint8_t>(number);
    return 0;
}
