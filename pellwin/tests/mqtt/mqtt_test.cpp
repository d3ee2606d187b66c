// The MQTT control-packet reader: header rules, lengths and ends of data.
#include "mqtt/controlpacket.h"

#include <gtest/gtest.h>

namespace pellwin::mqtt {
namespace {

// Runs the packet reader over in-memory bytes and compares either the parsed fields or the exact
// error text. A row that fails carries only its bytes and error, leaving type, flags and length at
// zero, since the loop skips them. One separate test covers a body of the largest accepted length
// and several packets read from one reader.
struct Row {
    const char* name;
    Bytes in;
    bool ok;
    std::string error;  // exact text, or "EOF" / "unexpected EOF"
    uint8_t type = 0;
    uint8_t flags = 0;
    uint32_t length = 0;
};

Bytes connectPacket() {
    // CONNECT: protocol name "MQTT", level 4, flags, keep-alive 60, client id "a".
    Bytes body = {0, 4, 'M', 'Q', 'T', 'T', 4, 2, 0, 60, 0, 1, 'a'};
    // One length byte is enough only while the body stays under 128 bytes; here it is 13, the
    // length the first table row expects.
    Bytes out = {0x10, static_cast<uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(MQTTReadPacket, Table) {
    // The first byte holds the type in its high four bits and the flags in its low four: 0x33 is
    // type 3 with flags 3, and 0x36 has both QoS bits set, which is refused.
    const Row rows[] = {
        {"connect", connectPacket(), true, "", CONNECT, 0, 13},
        {"pingreq", {0xC0, 0x00}, true, "", PINGREQ, 0, 0},
        {"publish qos 1 retain", {0x33, 0x02, 0, 0}, true, "", PUBLISH, 3, 2},
        {"publish qos 3", {0x36, 0x00}, false, "mqtt: PUBLISH with QoS 3"},
        {"subscribe flags 2", {0x82, 0x01, 9}, true, "", SUBSCRIBE, 2, 1},
        {"subscribe flags 0", {0x80, 0x00}, false, "mqtt: flags 0 not allowed for SUBSCRIBE"},
        {"pubrel flags 2", {0x62, 0x00}, true, "", PUBREL, 2, 0},
        {"connect with flags", {0x11, 0x00}, false, "mqtt: flags 1 not allowed for CONNECT"},
        {"reserved 0", {0x00, 0x00}, false, "mqtt: reserved packet type 0"},
        {"reserved 15", {0xF0, 0x00}, false, "mqtt: reserved packet type 15"},
        {"two length bytes", {0x30, 0x80, 0x01}, false, "unexpected EOF"},
        {"length in five bytes", {0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, false, "mqtt: malformed remaining length"},
        {"length over the limit", {0x30, 0x81, 0x80, 0x80, 0x04}, false, "mqtt: remaining length 8388609 over 8388608"},
        {"nothing", {}, false, "EOF"},
        {"header only", {0x10}, false, "unexpected EOF"},
        {"body cut", {0x10, 0x05, 1, 2}, false, "unexpected EOF"},
    };
    for (const auto& row : rows) {
        BytesReader r(row.in);
        auto p = ReadPacket(r);
        ASSERT_EQ(p.ok(), row.ok) << row.name << ": " << (p.ok() ? "" : p.error().text());
        if (!row.ok) {
            EXPECT_EQ(p.error().text(), row.error) << row.name;
            continue;
        }
        EXPECT_EQ(p.value().Type, row.type) << row.name;
        EXPECT_EQ(p.value().Flags, row.flags) << row.name;
        EXPECT_EQ(p.value().RemainingLength, row.length) << row.name;
        EXPECT_EQ(p.value().Body.size(), row.length) << row.name;
    }
}

TEST(MQTTReadPacket, LengthAtTheLimitAndPacketsInARow) {
    // Each length byte gives seven bits, lowest first, so this is 4 * 128 * 128 * 128. Starting
    // with 0x81 adds one, the row refused above.
    Bytes big = {0x30, 0x80, 0x80, 0x80, 0x04};  // 8388608
    big.resize(big.size() + 8388608, 'x');
    BytesReader r(big);
    auto p = ReadPacket(r);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.value().Body.size(), 8388608u);

    Bytes two = connectPacket();
    Append(two, Bytes{0xE0, 0x00});
    BytesReader r2(two);
    EXPECT_EQ(ReadPacket(r2).value().Type, CONNECT);
    EXPECT_EQ(ReadPacket(r2).value().Type, DISCONNECT);
    // Data ending between packets is a plain EOF; ending inside one is "unexpected EOF".
    EXPECT_TRUE(ReadPacket(r2).error().isEof());
    EXPECT_EQ(p.value().String(), "PUBLISH: flags: 0, remaining length: 8388608");
}

}  // namespace
}  // namespace pellwin::mqtt
