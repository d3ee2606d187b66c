#pragma once
// Building application messages as a camera sends them (64-byte header, then
// the payload) and the three media headers in front of frames. Every message
// is exactly as long as it says, so a read past its end shows under ASan.
#include <cstdint>
#include <vector>

namespace drevik_test {

using Bytes = std::vector<uint8_t>;

inline void putLe(Bytes& b, size_t at, uint64_t v, int width) {
    if (b.size() < at + width) b.resize(at + width, 0);
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Head {
    uint32_t magic = 0x6E7F8A9Bu;
    uint8_t stream = 0;
    uint32_t command = 0;
    uint32_t result = 100;
    uint32_t value = 0;
    uint64_t token = 0;
};

// Header and payload; the length field is the payload's size.
inline Bytes appMessage(const Head& h, const Bytes& payload) {
    Bytes m(64, 0);
    putLe(m, 0, h.magic, 4);
    putLe(m, 4, 1, 2);
    m[6] = h.stream;
    putLe(m, 16, h.command, 4);
    putLe(m, 20, h.result, 4);
    putLe(m, 24, h.value, 4);
    putLe(m, 32, h.token, 8);
    putLe(m, 60, payload.size(), 4);
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

inline Bytes appMessage(uint32_t command, const Bytes& payload = {}) {
    Head h;
    h.command = command;
    return appMessage(h, payload);
}

// Distinct bytes, so a frame that starts at the wrong place does not compare equal.
inline Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i);
    return b;
}

// The 40-byte header of live and playback frames. The fields not read are
// filled with 0xEE, so reading one of them by mistake shows.
struct NewMedia {
    uint8_t type = 0;
    uint32_t length = 0;
    uint64_t timestamp = 0;
    uint16_t codec = 0;
    uint16_t at18 = 0;  // video width, audio channel count
    uint32_t at20 = 0;  // video height | pic C << 16, audio sample rate
    uint32_t at24 = 0;  // video pic D | pic E << 16, audio sample width code
};

inline Bytes newMediaPayload(const NewMedia& m, const Bytes& data) {
    Bytes p(40, 0xEE);
    p[1] = m.type;
    putLe(p, 4, m.length, 4);
    putLe(p, 8, m.timestamp, 8);
    putLe(p, 16, m.codec, 2);
    putLe(p, 18, m.at18, 2);
    putLe(p, 20, m.at20, 4);
    putLe(p, 24, m.at24, 4);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

struct OldVideo {
    uint32_t offset = 32;
    uint16_t codec = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t pic_d = 0;
    uint16_t pic_c = 0;
    uint16_t type = 0;
    uint32_t length = 0;
    uint8_t pic_e = 0;
    uint64_t timestamp = 0;
};

// The old video header (32 bytes) padded with 0xEE up to `data_at`, then data.
inline Bytes oldVideoPayload(const OldVideo& v, size_t data_at, const Bytes& data) {
    Bytes p(32, 0xEE);
    putLe(p, 0, v.offset, 4);
    putLe(p, 4, v.codec, 2);
    putLe(p, 6, v.width, 2);
    putLe(p, 8, v.height, 2);
    putLe(p, 10, v.pic_d, 2);
    putLe(p, 12, v.pic_c, 2);
    putLe(p, 14, v.type, 2);
    putLe(p, 16, v.length, 4);
    p[20] = v.pic_e;
    putLe(p, 24, v.timestamp, 8);
    p.resize(data_at > p.size() ? data_at : p.size(), 0xEE);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

struct OldAudio {
    uint16_t offset = 32;
    uint8_t channels = 0;
    uint32_t codec = 0;
    uint32_t rate = 0;
    uint32_t width = 0;
    uint32_t length = 0;
    uint64_t timestamp = 0;
};

inline Bytes oldAudioPayload(const OldAudio& a, size_t data_at, const Bytes& data) {
    Bytes p(32, 0xEE);
    putLe(p, 0, a.offset, 2);
    p[2] = a.channels;
    putLe(p, 4, a.codec, 4);
    putLe(p, 8, a.rate, 4);
    putLe(p, 12, a.width, 4);
    putLe(p, 16, a.length, 4);
    putLe(p, 24, a.timestamp, 8);
    p.resize(data_at > p.size() ? data_at : p.size(), 0xEE);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

}  // namespace drevik_test
