#pragma once
// What the AES key schedule needs (FIPS-197 section 5.2), derived at compile
// time from the definitions: the S-box (the multiplicative inverse in
// GF(2^8) followed by the affine map, section 5.1.1) and the round constants.
// The block cipher itself runs in OpenSSL (aes_core).
#include <cstdint>

namespace aes_tables {

constexpr uint8_t xtime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00)); }

constexpr uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

// a^254 is a's inverse for a != 0 (the group of non-zero elements has order 255).
constexpr uint8_t ginverse(uint8_t a) {
    uint8_t result = 1;
    uint8_t base = a;
    for (int e = 254; e > 0; e >>= 1) {
        if (e & 1) result = gmul(result, base);
        base = gmul(base, base);
    }
    return a == 0 ? 0 : result;
}

constexpr uint8_t rotl8(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }

struct Tables {
    uint8_t sbox[256];
    uint8_t rcon[15];
};

constexpr Tables make() {
    Tables t{};
    for (int x = 0; x < 256; ++x) {
        uint8_t b = ginverse(static_cast<uint8_t>(x));
        t.sbox[x] = static_cast<uint8_t>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
    }
    uint8_t r = 1;
    for (int i = 0; i < 15; ++i) {
        t.rcon[i] = r;
        r = xtime(r);
    }
    return t;
}

inline constexpr Tables kTables = make();

constexpr uint8_t sub(uint8_t v) { return kTables.sbox[v]; }

static_assert(sub(0x00) == 0x63 && sub(0x53) == 0xed && sub(0xff) == 0x16, "S-box per FIPS-197 figure 7");

}  // namespace aes_tables
