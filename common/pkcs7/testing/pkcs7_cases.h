#pragma once
// The padding verdicts every CBC decryptor must agree on: a last plain block
// and the padding length it must yield (0: the decryption fails).
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::pkcs7test {

struct PaddingCase {
    std::string name;
    std::vector<uint8_t> lastBlock;  // 16 bytes
    size_t padding;  // 0: refused
};

inline std::vector<PaddingCase> paddingCases() {
    std::vector<PaddingCase> cases;
    for (size_t n = 1; n <= 16; ++n) {
        std::vector<uint8_t> block(16, 0x41);
        for (size_t i = 16 - n; i < 16; ++i) block[i] = static_cast<uint8_t>(n);
        cases.push_back({"good " + std::to_string(n), block, n});
        if (n >= 2) {
            // The count is right, one byte inside the padding is not.
            std::vector<uint8_t> inner = block;
            inner[16 - n] ^= 0x01;
            cases.push_back({"bad inner byte of " + std::to_string(n), inner, 0});
            std::vector<uint8_t> first = block;
            first[15 - 1] = static_cast<uint8_t>(n + 1);
            cases.push_back({"bad byte next to the count, " + std::to_string(n), first, 0});
        }
    }
    cases.push_back({"count 0", std::vector<uint8_t>(16, 0), 0});
    std::vector<uint8_t> seventeen(16, 17);
    cases.push_back({"count 17", seventeen, 0});
    std::vector<uint8_t> big(16, 0xFF);
    cases.push_back({"count 255", big, 0});
    return cases;
}

}  // namespace ostrel::pkcs7test
