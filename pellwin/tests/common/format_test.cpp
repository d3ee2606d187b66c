#include "baselib/common/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/common/error.h"

namespace pellwin {
namespace {

struct Row {
    std::string got;
    std::string want;
};

TEST(Sprintf, VerbsPaddingAndTexts) {
    std::vector<int64_t> ring{0, 0, 15};
    std::vector<uint8_t> bytes{0x00, 0x51, 0x70, 0xff};
    const Row rows[] = {
        {Sprintf("%d", 42), "42"},
        {Sprintf("%d", -7), "-7"},
        {Sprintf("%d", INT64_MIN), "-9223372036854775808"},
        {Sprintf("%d", UINT64_MAX), "18446744073709551615"},
        {Sprintf("%d", uint8_t{200}), "200"},
        {Sprintf("%06d", 42), "000042"},
        {Sprintf("%06d", -42), "-00042"},
        {Sprintf("%06d", 1234567), "1234567"},
        {Sprintf("%2x", uint8_t{0x08}), " 8"},
        {Sprintf("%2x", uint8_t{0x3a}), "3a"},
        {Sprintf("%x", 255), "ff"},
        {Sprintf("%x", -255), "-ff"},
        {Sprintf("%x", std::string("Qp")), "5170"},
        {Sprintf("%x", bytes), "005170ff"},
        {Sprintf("%s", "text"), "text"},
        {Sprintf("%s", std::string("a\0b", 3)), std::string("a\0b", 3)},
        {Sprintf("%v", 12), "12"},
        {Sprintf("%v", true), "true"},
        {Sprintf("%v", std::string("x")), "x"},
        {Sprintf("%v", ring), "[0 0 15]"},
        {Sprintf("%v", 1.5), "1.5"},
        {Sprintf("%v", 100.0), "100"},
        {Sprintf("%v", 1e21), "1e+21"},
        {Sprintf("%v", 0.00001), "1e-05"},
        {Sprintf("%-4d|", 7), "7   |"},
        {Sprintf("%5s|", "ab"), "   ab|"},
        {Sprintf("100%%"), "100%"},
        {Sprintf("%d%%", 5), "5%"},
        {Sprintf("%s", Error::Eof()), "EOF"},
        {Sprintf("wrapped: %s", Error("inner")), "wrapped: inner"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(Sprintf, ChineseTextsComeOutByteForByte) {
    EXPECT_EQ(Sprintf("MessageType: %d(PBBIN/PBJSON), flag: %d, 不匹配", 4, 10),
              "MessageType: 4(PBBIN/PBJSON), flag: 10, 不匹配");
    EXPECT_EQ(Sprintf("AesCBCEncryptNotPadd, data length: %d, 不是 %d的整数倍", 17, 16),
              "AesCBCEncryptNotPadd, data length: 17, 不是 16的整数倍");
    EXPECT_EQ(Sprintf("source: %d, 值不合法(1-3)", 0), "source: 0, 值不合法(1-3)");
    // Widths count characters, not bytes.
    EXPECT_EQ(Sprintf("%4s|", "不是"), "  不是|");
}

TEST(Sprintf, MismatchedVerbsAndArgumentsAreMarked) {
    const Row rows[] = {
        {Sprintf("%d", std::string("abc")), "%!d(string=abc)"},
        {Sprintf("%s", 5), "%!s(int=5)"},
        {Sprintf("%d", true), "%!d(bool=true)"},
        {Sprintf("%d"), "%!d(MISSING)"},
        {Sprintf("%d", 1, 2), "1%!(EXTRA int=2)"},
        {Sprintf("%q", 1), "%!q(int=1)"},
        {Sprintf("tail %"), "tail %!(NOVERB)"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(HexEncode, LowerCaseTwoCharactersAByte) {
    EXPECT_EQ(HexEncode(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
    EXPECT_EQ(HexEncode(std::string()), "");
}

}  // namespace
}  // namespace pellwin
