/*
 * Checks the name of each known type code, and the empty name for 0, 5 and 255.
 */
#include "qorvdp/dptype.h"

#include <gtest/gtest.h>

namespace pellwin::qorvdp {
namespace {

TEST(QorvdpDpType, NamesOfTheFourCodes) {
    struct Row {
        uint8_t code;
        const char* name;
    } rows[] = {{kDpInt64, "int64"}, {kDpString, "string"}, {kDpFloat32, "float32"}, {kDpRaw, "raw"}, {0, ""}, {5, ""},
                {255, ""}};
    for (const Row& row : rows) EXPECT_EQ(DpTypeName(row.code), row.name) << int(row.code);
    // The rows use the constants, so the end values are pinned here as numbers.
    EXPECT_EQ(kDpInt64, 1);
    EXPECT_EQ(kDpRaw, 4);
}

}  // namespace
}  // namespace pellwin::qorvdp
