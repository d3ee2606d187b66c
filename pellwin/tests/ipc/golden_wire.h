// Golden wire rows of the camera command tests: the bytes a record
// encodes to, as spaced hex and as protoc --decode_raw reads them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pbjson/wire.h"
#include "support/decode_raw.h"
#include "support/hex.h"

namespace pellwin::ipc::testing {

struct GoldenWire {
    const char* name;
    std::string bytes;
    const char* hex;
    const char* raw;
};

inline std::string DecodeRaw(const std::string& bytes) { return testsupport::DecodeRaw(PROTOC_PATH, bytes); }

inline void ExpectGolden(const std::vector<GoldenWire>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(testsupport::HexOf(row.bytes), row.hex);
        EXPECT_EQ(DecodeRaw(row.bytes), row.raw);
    }
}

// A record's bytes after `fill` set its fields.
template <typename T>
std::string Wire(const std::function<void(T&)>& fill) {
    T m;
    fill(m);
    return m.SerializeAsString();
}

// A record read from spaced hex; a failure to decode fails the test.
template <typename T>
T Decoded(const std::string& hex) {
    Bytes b = testsupport::H(hex);
    T m;
    EXPECT_TRUE(pbjson::DecodeWire(b.data(), b.size(), m).ok()) << hex;
    return m;
}

// What a record read from spaced hex writes back out, as spaced hex.
template <typename T>
std::string Reencoded(const std::string& hex) {
    std::string out;
    EXPECT_TRUE(pbjson::EncodeWire(Decoded<T>(hex), out).ok());
    return testsupport::HexOf(out);
}

}  // namespace pellwin::ipc::testing
