// IPv4 texts (first number in the lowest byte) and byte order.
#include <gtest/gtest.h>

#include <cstring>

#include "system/platform_os.h"
#include "utl_net.h"

namespace {

uint32_t fromBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    uint8_t bytes[4] = {a, b, c, d};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

}  // namespace

TEST(IpText, InetAddrAndIsIpv4) {
    struct Row {
        const char* text;
        uint32_t addr;
        int ipv4;
    };
    const Row rows[] = {
        {"192.168.1.10", fromBytes(192, 168, 1, 10), 1},
        {"1.2.3.4", fromBytes(1, 2, 3, 4), 1},
        {"300.1.1.1", fromBytes(300 & 0xff, 1, 1, 1), 1},  // read as it is, not refused
        {" 10.0.0.1", fromBytes(10, 0, 0, 1), 1},
        {"10.0.0.1:80", fromBytes(10, 0, 0, 1), 1},  // the rest is not read
        {"1.2.3", 0, 0},
        {"1.2.3.", 0, 0},
        {"1..2.3.4", 0, 0},
        {"a.b.c.d", 0, 0},
        {"1.2.3.4", fromBytes(1, 2, 3, 4), 1},
        {"", 0, 0},
        {"1.2.3.99999999999999999999", fromBytes(1, 2, 3, 0xff), 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(utl_inet_addr(row.text), row.addr) << row.text;
        EXPECT_EQ(utl_is_ipv4(row.text), row.ipv4) << row.text;
    }
    EXPECT_EQ(utl_inet_addr(nullptr), 0u);
    EXPECT_EQ(utl_is_ipv4(nullptr), 0);
}

TEST(IpText, InetNtoaNeedsSevenBytes) {
    char buf[16];
    EXPECT_EQ(utl_inet_ntoa(fromBytes(192, 168, 1, 10), buf, 6), nullptr);
    EXPECT_EQ(utl_inet_ntoa(fromBytes(192, 168, 1, 10), nullptr, 16), nullptr);
    EXPECT_STREQ(utl_inet_ntoa(fromBytes(192, 168, 1, 10), buf, sizeof buf), "192.168.1.10");
    EXPECT_STREQ(utl_inet_ntoa(fromBytes(1, 2, 3, 4), buf, 8), "1.2.3.4");
    EXPECT_STREQ(utl_inet_ntoa(fromBytes(10, 20, 30, 40), buf, 7), "10.20.");  // cut to the room
}

TEST(IpText, SysTextsPadToThreeDigits) {
    char buf[20];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(sys_ip_to_str(fromBytes(192, 168, 1, 10), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "192.168.001.010");
    for (size_t i = std::strlen(buf); i < sizeof buf; ++i) EXPECT_EQ(buf[i], '\0');  // cleared first
    EXPECT_EQ(sys_ip_to_str(0, nullptr, 4), -1);

    uint32_t addr = 1;
    EXPECT_EQ(sys_str_to_ip("10.1.2.3", &addr), 0);
    EXPECT_EQ(addr, fromBytes(10, 1, 2, 3));
    EXPECT_EQ(sys_str_to_ip("not an address", &addr), 0);
    EXPECT_EQ(addr, 0u);
    EXPECT_EQ(sys_str_to_ip(nullptr, &addr), 0);
    EXPECT_EQ(addr, 0u);
}

TEST(IpText, ByteOrder) {
    uint32_t n = utl_htonl(0x01020304);
    uint8_t bytes[4];
    std::memcpy(bytes, &n, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(utl_ntohl(n), 0x01020304u);
    uint16_t s = utl_htons(0x0102);
    std::memcpy(bytes, &s, 2);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(utl_ntohs(s), 0x0102);
}
