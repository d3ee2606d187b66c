#pragma once
// WebSocket frames written the way a standard peer writes them, independent
// of the library's own header writer.
#include <cstdint>
#include <string>
#include <vector>

namespace drevik_test {

enum class LengthCode { Auto, Short, Medium, Long };

struct FrameSpec {
    uint8_t opcode = 2;
    std::string payload;
    bool masked = false;
    uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
    LengthCode code = LengthCode::Auto;
    uint32_t high = 0;  // upper four bytes of a 64-bit length
    bool fin = true;
};

inline std::vector<uint8_t> buildFrame(const FrameSpec& f) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>((f.fin ? 0x80 : 0) | (f.opcode & 0x0F)));
    const uint64_t n = f.payload.size();
    LengthCode code = f.code;
    if (code == LengthCode::Auto) code = n < 126 ? LengthCode::Short : n <= 0xFFFF ? LengthCode::Medium : LengthCode::Long;
    const uint8_t maskbit = f.masked ? 0x80 : 0;
    if (code == LengthCode::Short) {
        out.push_back(static_cast<uint8_t>(maskbit | n));
    } else if (code == LengthCode::Medium) {
        out.push_back(static_cast<uint8_t>(maskbit | 126));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(static_cast<uint8_t>(maskbit | 127));
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(f.high >> s));
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(n >> s));
    }
    if (f.masked) out.insert(out.end(), f.key, f.key + 4);
    for (size_t i = 0; i < f.payload.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(f.payload[i]);
        out.push_back(f.masked ? static_cast<uint8_t>(b ^ f.key[i % 4]) : b);
    }
    return out;
}

inline std::vector<uint8_t> frame(uint8_t opcode, const std::string& payload, bool masked = false) {
    FrameSpec f;
    f.opcode = opcode;
    f.payload = payload;
    f.masked = masked;
    return buildFrame(f);
}

inline std::string pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

}  // namespace drevik_test
