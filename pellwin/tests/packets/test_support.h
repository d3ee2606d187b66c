// Helpers shared by the packet tests: the random default key of this run,
// hex literals, an independent MD5 and a scan for key material in texts.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "baselib/common/bytes.h"
#include "baselib/common/format.h"
#include "baselib/common/io.h"
#include "qerpc/packets/defaultkey.h"
#include "support/hex.h"
#include "support/openssl_reference.h"
#include "support/run_key.h"

namespace pellwin::packets::testing {

using pellwin::testsupport::RandomBytes;

// The key every test program of this module runs under, set before any packet.
using pellwin::testsupport::RunKey;

using pellwin::testsupport::H;

// Hands out its bytes as asked and records what was read: the position, the
// number of calls and the size of the last request.
class CountingReader : public Reader {
public:
    explicit CountingReader(Bytes d) : data(std::move(d)) {}
    Result<size_t> Read(uint8_t* buf, size_t n) override {
        ++calls;
        lastAsk = n;
        if (pos >= data.size()) return Error::Eof();
        size_t k = std::min(n, data.size() - pos);
        std::copy(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + k), buf);
        pos += k;
        return k;
    }
    Bytes data;
    size_t pos = 0;
    int calls = 0;
    size_t lastAsk = 0;
};

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Hex MD5 computed with EVP directly, not through the code under test.
inline Bytes HandMd5(const Bytes& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
    return ToBytes(HexEncode(std::string_view(reinterpret_cast<const char*>(d), n)));
}

// Fails the test when `text` holds any of the secrets, raw or in hex.
inline void ExpectNoSecrets(const std::string& text, const std::vector<Bytes>& secrets) {
    for (const Bytes& s : secrets) {
        if (s.empty()) continue;
        EXPECT_EQ(text.find(AsView(s)), std::string::npos) << "secret in: " << text;
        EXPECT_EQ(text.find(HexEncode(s)), std::string::npos) << "hex secret in: " << text;
    }
}

}  // namespace pellwin::packets::testing
