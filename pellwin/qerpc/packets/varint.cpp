#include "qerpc/packets/varint.h"

namespace pellwin::packets {
namespace {

// Decodes a complete varint of at most 10 bytes; 0 when incomplete or when it
// overflows 64 bits.
uint64_t uvarint(const Bytes& b) {
    uint64_t x = 0;
    unsigned shift = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 10) return 0;
        uint8_t c = b[i];
        if (c < 0x80) {
            if (i == 9 && c > 1) return 0;
            return x | static_cast<uint64_t>(c) << shift;
        }
        x |= static_cast<uint64_t>(c & 0x7F) << shift;
        shift += 7;
    }
    return 0;
}

}  // namespace

Varint decodeVarint(Reader& r, int maxBytes) {
    Varint v;
    for (int i = 0; i < maxBytes; ++i) {
        auto b = ReadByte(r);
        if (!b.ok()) break;
        v.raw.push_back(b.value());
        if (b.value() < 0x80) break;
    }
    v.value = uvarint(v.raw);
    return v;
}

uint64_t readVarintInto(Reader& r, int maxBytes, Bytes& raw) {
    Varint v = decodeVarint(r, maxBytes);
    raw.insert(raw.end(), v.raw.begin(), v.raw.end());
    return v.value;
}

void AppendVarint(Bytes& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v) | 0x80);
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace pellwin::packets
