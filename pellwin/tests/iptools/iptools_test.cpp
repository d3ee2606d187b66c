#include "baselib/iptools/iptools.h"

#include <gtest/gtest.h>

namespace pellwin::iptools {
namespace {

TEST(IPv42long, Parses) {
    EXPECT_EQ(IPv42long("1.2.3.4").value(), 0x01020304u);
    EXPECT_EQ(IPv42long("255.255.255.255").value(), 0xFFFFFFFFu);
    EXPECT_EQ(IPv42long("::ffff:1.2.3.4").value(), 0x01020304u);
    for (const char* bad : {"::1", "abc", "", "1.2.3", "1.2.3.256", "2001:db8::1"})
        EXPECT_EQ(IPv42long(bad).error().text(), "wrong ipAddr format") << bad;
}

TEST(ISPrivateAddr, Table) {
    struct Row {
        const char* ip;
        bool want;
    } rows[] = {
        {"172.31.255.255", true}, {"172.32.0.0", false}, {"172.16.0.0", true}, {"172.15.255.255", false},
        {"127.0.0.1", true},      {"8.8.8.8", false},    {"::1", false},       {"abc", false},
        {"10.1.2.3", true},       {"11.0.0.1", false},   {"192.168.0.1", true}, {"192.169.0.1", false},
        {"::ffff:10.0.0.1", true},
    };
    for (const auto& r : rows) EXPECT_EQ(ISPrivateAddr(r.ip), r.want) << r.ip;
}

}  // namespace
}  // namespace pellwin::iptools
