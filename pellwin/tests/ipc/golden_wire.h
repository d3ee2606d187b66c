// Golden wire rows of the camera command tests: the bytes a record
// encodes to, as spaced hex and as protoc --decode_raw reads them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decode_raw.h"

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

}  // namespace pellwin::ipc::testing
