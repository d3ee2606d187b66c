// The pieces of the free address finder that need no network: the echo
// request and reply reader, the network text and its arithmetic, and the
// resolver file.
// ctest-labels: tsan

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <vector>

#include "tarvlog/captureappender.h"
#include "utils/arpscan.h"
#include "utils/freeippool.h"
#include "utils/utl_ipscan.h"

namespace {

uint32_t ip(const char *text) { return inet_addr(text); }

CaptureAppender *capture()
{
    static CaptureAppender *appender = [] {
        auto *a = new CaptureAppender;
        cuteLoggerInstance()->registerAppender(a);
        return a;
    }();
    return appender;
}

// An IPv4 header of ihl words (options zero) before an ICMP message.
std::vector<uint8_t> withIpHeader(const std::vector<uint8_t> &icmp, int ihl, uint8_t protocol = IPPROTO_ICMP)
{
    std::vector<uint8_t> out(static_cast<size_t>(ihl) * 4, 0);
    out[0] = static_cast<uint8_t>(0x40 | ihl);
    out[9] = protocol;
    out.insert(out.end(), icmp.begin(), icmp.end());
    return out;
}

std::vector<uint8_t> reply(uint8_t type, uint16_t id)
{
    return {type, 0, 0, 0, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 7};
}

}  // namespace

TEST(EchoRequest, FieldsAndChecksum)
{
    uint8_t request[ipscan::kEchoRequestSize];
    ipscan::buildEchoRequest(request, 0x1234, 0x0005);
    const uint8_t expected[] = {8, 0, 0xE5, 0xC6, 0x12, 0x34, 0x00, 0x05};
    // By hand: 0x0800 + 0x1234 + 0x0005 = 0x1A39; its complement is 0xE5C6.
    EXPECT_EQ(std::memcmp(request, expected, sizeof expected), 0);
    // A message with its checksum in place sums to zero.
    EXPECT_EQ(ipscan::checksum(request, sizeof request), 0);
    // Carries fold back in, and an odd last byte counts as the high byte.
    const uint8_t carry[] = {0xFF, 0xFF, 0x00, 0x02};
    EXPECT_EQ(ipscan::checksum(carry, sizeof carry), static_cast<uint16_t>(~0x0002));
    const uint8_t odd[] = {0x01};
    EXPECT_EQ(ipscan::checksum(odd, 1), static_cast<uint16_t>(~0x0100));
}

TEST(EchoReply, OnlyOurRepliesFromListedSources)
{
    const uint32_t addrs[] = {ip("10.1.1.1"), ip("10.1.1.2"), ip("10.1.1.2")};
    constexpr uint16_t id = 0xBEEF;
    struct Case {
        const char *what;
        std::vector<uint8_t> msg;
        bool raw;
        const char *from;
        int index;
    };
    const std::vector<uint8_t> ours = reply(0, id);
    std::vector<uint8_t> shortRaw = withIpHeader(ours, 5);
    shortRaw.resize(shortRaw.size() - 1);
    std::vector<uint8_t> ihlPastEnd = withIpHeader(ours, 5);
    ihlPastEnd[0] = 0x4F;  // 60 bytes of header claimed, 28 present
    std::vector<uint8_t> version6 = withIpHeader(ours, 5);
    version6[0] = 0x65;
    const Case cases[] = {
        {"datagram reply", ours, false, "10.1.1.1", 0},
        {"the first of two equal addresses", ours, false, "10.1.1.2", 1},
        {"raw reply", withIpHeader(ours, 5), true, "10.1.1.2", 1},
        {"raw reply with IP options", withIpHeader(ours, 6), true, "10.1.1.1", 0},
        {"source outside the list", ours, false, "10.1.1.9", -1},
        {"another type", reply(8, id), false, "10.1.1.1", -1},
        {"destination unreachable", reply(3, id), false, "10.1.1.1", -1},
        {"foreign identifier", reply(0, 0x1111), false, "10.1.1.1", -1},
        {"foreign identifier, raw", withIpHeader(reply(0, 0x1111), 5), true, "10.1.1.1", -1},
        {"shorter than the ICMP header", {0, 0, 0, 0, 0xBE, 0xEF}, false, "10.1.1.1", -1},
        {"shorter than its headers, raw", shortRaw, true, "10.1.1.1", -1},
        {"header length past the end", ihlPastEnd, true, "10.1.1.1", -1},
        {"header length below 20", withIpHeader(ours, 4), true, "10.1.1.1", -1},
        {"not IPv4", version6, true, "10.1.1.1", -1},
        {"not ICMP", withIpHeader(ours, 5, IPPROTO_UDP), true, "10.1.1.1", -1},
        {"empty", {}, false, "10.1.1.1", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ipscan::matchEchoReply(c.msg.data(), c.msg.size(), c.raw, id, ip(c.from), addrs, 3), c.index)
            << c.what;
    EXPECT_EQ(ipscan::matchEchoReply(nullptr, 8, false, id, ip("10.1.1.1"), addrs, 3), -1);
}

TEST(NetworkText, SplitAndProbeRange)
{
    struct Case {
        const char *network;
        bool ok;
        const char *ip;
        unsigned prefix;
    };
    const Case cases[] = {
        {"192.168.1.20/24", true, "192.168.1.20", 24},
        {"192.168.1.20", true, "192.168.1.20", 32},
        {"10.0.0.5/0", true, "10.0.0.5", 0},
        {"10.0.0.5/33", false, "", 0},
        {"10.0.0.5/", false, "", 0},
        {"10.0.0.5/-1", false, "", 0},
        {"a/b", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case &c : cases) {
        QString ipText;
        unsigned prefix = 99;
        EXPECT_EQ(ArpScan::parseIpMask(QString::fromLatin1(c.network), ipText, prefix), c.ok) << c.network;
        if (c.ok) {
            EXPECT_EQ(ipText, QString::fromLatin1(c.ip)) << c.network;
            EXPECT_EQ(prefix, c.prefix) << c.network;
        }
    }
    capture()->clear();
    QString ipText;
    unsigned prefix = 0;
    EXPECT_FALSE(ArpScan::parseIpMask(QString(), ipText, prefix));
    EXPECT_EQ(capture()->count(QStringLiteral("network is empty")), 1);

    struct Range {
        const char *addr;
        unsigned prefix;
        const char *first;
        uint32_t count;
    };
    const Range ranges[] = {
        {"10.0.0.5", 24, "10.0.0.1", 254}, {"10.0.0.5", 16, "10.0.0.1", 254}, {"10.0.0.5", 0, "10.0.0.1", 254},
        {"10.0.0.70", 26, "10.0.0.65", 62}, {"10.0.0.5", 30, "10.0.0.5", 2},  {"10.0.0.5", 31, "10.0.0.5", 0},
        {"10.0.0.5", 32, "10.0.0.6", 0},
    };
    for (const Range &r : ranges) {
        uint32_t first = 0, count = 0;
        ArpScan::probeRange(ntohl(ip(r.addr)), r.prefix, first, count);
        EXPECT_EQ(count, r.count) << r.addr << "/" << r.prefix;
        if (count) {
            EXPECT_EQ(first, ntohl(ip(r.first))) << r.addr << "/" << r.prefix;
        }
    }
}

TEST(ResolverFile, FirstNonLoopbackIPv4Server)
{
    QTemporaryDir dir;
    struct Case {
        const char *what;
        const char *content;  // nullptr: no file
        const char *server;   // nullptr: 0
    };
    const Case cases[] = {
        {"plain", "nameserver 10.9.8.53\n", "10.9.8.53"},
        {"comments, IPv6 and loopback first", "# nameserver 1.1.1.1\n; x\nnameserver ::1\nnameserver 127.0.0.53\n"
                                              "search lan\nnameserver   192.168.5.1  \nnameserver 8.8.8.8\n",
         "192.168.5.1"},
        {"loopback only", "nameserver 127.0.0.53\noptions edns0\n", nullptr},
        {"junk", "nameserver\nnameserver 300.1.1.1\nnameserver x.y\n\x01\x02garbage\n", nullptr},
        {"missing file", nullptr, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::number(n++));
        if (c.content) std::ofstream(path.toStdString()) << c.content;
        EXPECT_EQ(FreeIpPool::nameServerOf(path), c.server ? ntohl(ip(c.server)) : 0u) << c.what;
    }
}
