// The message header's wire layout, from C and C++, and its validity check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "mirv_common.h"
#include "utl_log.h"

using drevik_test::LogCapture;

extern "C" {
void mirv_msg_head_c_fill(uint8_t out[64]);
unsigned mirv_msg_head_c_size(void);
}

namespace {

// Little-endian reads straight from the wire bytes.
uint64_t readLe(const uint8_t* p, int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::vector<uint8_t> message(uint32_t magic, uint32_t length_field, size_t total) {
    std::vector<uint8_t> bytes(total, 0x5A);
    mirv_msg_head_s head{};
    head.magic = magic;
    head.version = MIRV_MSG_VERSION;
    head.length = length_field;
    std::memcpy(bytes.data(), &head, std::min<size_t>(total, sizeof head));
    return bytes;
}

class MsgCheck : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::take();
        utl_log_set_callback(LogCapture::utilitySink);
    }
    void TearDown() override { utl_log_set_callback(nullptr); }
};

}  // namespace

TEST(MsgHead, FieldsSitAtTheirWireOffsetsInC) {
    uint8_t b[64];
    mirv_msg_head_c_fill(b);
    EXPECT_EQ(mirv_msg_head_c_size(), 64u);
    struct Field {
        int offset;
        int width;
        uint64_t value;
    };
    const Field fields[] = {
        {0, 4, 0x6E7F8A9B}, {4, 2, 1},  {6, 1, 2},  {7, 1, 1},  {8, 8, 0},  {16, 4, 0x10181000},
        {20, 4, 100},       {24, 4, 0x01020304}, {28, 4, 0}, {32, 8, 0x1122334455667788ull},
        {40, 8, 0x0102030405060708ull}, {48, 8, 0xA1A2A3A4A5A6A7A8ull}, {56, 4, 0}, {60, 4, 10},
    };
    for (const Field& f : fields) EXPECT_EQ(readLe(b + f.offset, f.width), f.value) << "offset " << f.offset;
    // The version goes out as the byte 1 followed by a zero byte; the magic LSB first.
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[0], 0x9B);
    EXPECT_EQ(b[3], 0x6E);
}

TEST(MsgHead, CAndCxxAgreeOnTheRecord) {
    uint8_t b[64];
    mirv_msg_head_c_fill(b);
    mirv_msg_head_s head;
    std::memcpy(&head, b, sizeof head);
    EXPECT_EQ(head.command, 0x10181000u);
    EXPECT_EQ(head.token, 0x1122334455667788ull);
    EXPECT_EQ(head.length, 10u);
    EXPECT_EQ(alignof(mirv_msg_head_s), 1u);
}

TEST_F(MsgCheck, TableOfMessages) {
    struct Row {
        const char* name;
        uint32_t magic;
        uint32_t length_field;
        size_t total;
        int valid;
        std::string line;  // expected error line ("" for none)
    };
    const Row rows[] = {
        {"header only, no payload", MIRV_MSG_MAGIC, 0, 64, 1, ""},
        {"header and payload", MIRV_MSG_MAGIC, 16, 80, 1, ""},
        {"one byte short of a header", MIRV_MSG_MAGIC, 0, 63, 0, "-63\n"},
        {"length says less than received", MIRV_MSG_MAGIC, 10, 80, 0, "invalid msg length 64, 10, 80\n"},
        {"length says more than received", MIRV_MSG_MAGIC, 17, 80, 0, "invalid msg length 64, 17, 80\n"},
        {"length field near 2^32", MIRV_MSG_MAGIC, 0xFFFFFFF0u, 64, 0, "invalid msg length 64, 4294967280, 64\n"},
        {"largest length field", MIRV_MSG_MAGIC, 0xFFFFFFFFu, 127, 0, "invalid msg length 64, 4294967295, 127\n"},
        {"wrong magic", 0x9B8A7F6E, 0, 64, 0, "invalid msg flag 9b8a7f6e\n"},
        {"zero magic", 0, 0, 64, 0, "invalid msg flag 0\n"},
    };
    for (const Row& row : rows) {
        auto bytes = message(row.magic, row.length_field, row.total);
        EXPECT_EQ(mirv_check_msg_valid(reinterpret_cast<const mirv_msg_head_s*>(bytes.data()),
                                       static_cast<uint32_t>(row.total)),
                  row.valid)
            << row.name;
        auto lines = LogCapture::take();
        if (row.line.empty()) {
            EXPECT_TRUE(lines.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << row.name;
        EXPECT_EQ(lines[0].level, UTL_LOG_ERROR) << row.name;
        EXPECT_EQ(lines[0].text.rfind("[MIRV_COM] ", 0), 0u) << lines[0].text;
        const std::string& text = lines[0].text;
        EXPECT_EQ(text.compare(text.size() - row.line.size(), row.line.size(), row.line), 0)
            << row.name << ": " << text;
    }
}

TEST_F(MsgCheck, ShortMessageLineNamesPointerAndLength) {
    auto bytes = message(MIRV_MSG_MAGIC, 0, 63);
    const auto* msg = reinterpret_cast<const mirv_msg_head_s*>(bytes.data());
    EXPECT_EQ(mirv_check_msg_valid(msg, 63), 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, ") invalid msg %p-63\n", static_cast<const void*>(msg));
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find(expected), std::string::npos) << lines[0].text;

    EXPECT_EQ(mirv_check_msg_valid(nullptr, 64), 0);
    lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("invalid msg (nil)-64"), std::string::npos) << lines[0].text;
}

TEST_F(MsgCheck, LengthIsCheckedBeforeMagic) {
    // 63 bytes of garbage: the short-message line, not the magic line.
    std::vector<uint8_t> bytes(63, 0xEE);
    EXPECT_EQ(mirv_check_msg_valid(reinterpret_cast<const mirv_msg_head_s*>(bytes.data()), 63), 0);
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.find("flag"), std::string::npos) << lines[0].text;
}

TEST_F(MsgCheck, UnalignedMessageIsRead) {
    auto inner = message(MIRV_MSG_MAGIC, 3, 67);
    std::vector<uint8_t> outer(1 + inner.size());
    std::memcpy(outer.data() + 1, inner.data(), inner.size());
    const auto* msg = reinterpret_cast<const mirv_msg_head_s*>(outer.data() + 1);
    EXPECT_EQ(mirv_check_msg_valid(msg, 67), 1);
    EXPECT_EQ(msg->length, 3u);
    EXPECT_TRUE(LogCapture::take().empty());
}
