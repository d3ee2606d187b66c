// The bounded form of client values: short ones whole, long ones cut to a
// prefix that never splits a UTF-8 sequence, with their whole length.
#include <gtest/gtest.h>

#include "lowutil/boundedtext.h"

namespace pellwin::lowutil {
namespace {

TEST(BoundedText, PrefixAndLength) {
    struct Case {
        const char* name;
        std::string text;
        size_t most;
        std::string want;
    };
    const std::string big(1 << 20, 'x');
    const Case cases[] = {
        {"short stays whole", "abc", 8, "abc"},
        {"at the bound stays whole", "abcdefgh", 8, "abcdefgh"},
        {"over the bound is cut", "abcdefghij", 4, "abcd...(10 bytes)"},
        {"a two-byte letter is not split", "ab\xc3\xa9zz", 3, "ab...(6 bytes)"},
        {"a four-byte letter is not split", "\xf0\x9f\x98\x80xyz", 2, "...(7 bytes)"},
        {"a letter that fits stays", "ab\xc3\xa9zz", 4, "ab\xc3\xa9...(6 bytes)"},
        {"nothing allowed", "abc", 0, "...(3 bytes)"},
        {"a megabyte id", big, 64, std::string(64, 'x') + "...(1048576 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(BoundedText(c.text, c.most), c.want) << c.name;
}

TEST(BoundedText, TheLogBoundIsASetting) {
    const size_t before = LogValueBytes();
    EXPECT_EQ(before, 1024u) << "the default";
    const std::string big(5000, 'y');
    EXPECT_EQ(LogValue(big), std::string(1024, 'y') + "...(5000 bytes)");
    SetLogValueBytes(16);
    EXPECT_EQ(LogValue(big), std::string(16, 'y') + "...(5000 bytes)");
    SetLogValueBytes(before);
    EXPECT_EQ(IdEcho(big).size(), kIdEchoBytes + std::string("...(5000 bytes)").size());
    EXPECT_EQ(IdEcho("session-1"), "session-1");
}

}  // namespace
}  // namespace pellwin::lowutil
