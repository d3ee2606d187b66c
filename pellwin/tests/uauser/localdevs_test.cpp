// The local device list under one writer and many readers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "uauser/localdevs.h"

namespace pellwin::uauser {
namespace {

DeviceInfo dev(const std::string& did, const std::string& ip) {
    DeviceInfo d;
    d.Did = did;
    d.Ipaddr = ip;
    d.Lsign = "sign-" + did;
    return d;
}

TEST(LocalDevs, SetDevsReplacesTheListThatLookUpsSearch) {
    LocalDevs l;
    auto none = l.GetDevByDid("A");
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().text().find("A"), std::string::npos);
    l.SetDevs({dev("A", "10.0.0.1"), dev("B", "10.0.0.2")});
    ASSERT_TRUE(l.GetDevByDid("B").ok());
    EXPECT_EQ(l.GetDevByDid("B").value().Ipaddr, "10.0.0.2");
    l.SetDevs({dev("C", "10.0.0.3")});
    EXPECT_FALSE(l.GetDevByDid("A").ok());
    EXPECT_EQ(l.GetDevByDid("C").value().Lsign, "sign-C");
    l.SetDevs({});
    EXPECT_TRUE(l.Devs().empty());
}

TEST(LocalDevs, ReadersSeeWholeListsWhileTheWriterReplacesThem) {
    LocalDevs l;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, seen{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                auto a = l.GetDevByDid("X");
                if (!a.ok()) continue;
                ++seen;
                // Each list the writer sets pairs a device with its own address.
                if (a.value().Lsign != "sign-X" || a.value().Ipaddr.rfind("10.1.", 0) != 0) ++torn;
                auto all = l.Devs();
                if (!all.empty() && all.size() != 2) ++torn;
            }
        });
    for (int i = 0; i < 2000; ++i) {
        const std::string ip = "10.1." + std::to_string(i % 250) + ".1";
        l.SetDevs({dev("X", ip), dev("Y" + std::to_string(i), ip)});
    }
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(l.GetDevByDid("X").ok());
}

}  // namespace
}  // namespace pellwin::uauser
