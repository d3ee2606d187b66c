// The connection settings of a session: their defaults, the setters'
// refusals (which store nothing), the directory addresses, the pool by
// device id and the process-wide heartbeat switches.
#include <gtest/gtest.h>

#include <thread>

#include "uauser/config.h"

namespace pellwin::uauser {
namespace {

TEST(Config, NewConfigHoldsEveryDefault) {
    auto c = NewConfig(nullptr);
    struct Row {
        const char* name;
        int64_t got, want;
    } rows[] = {
        {"recvBuf", c->recvBuf, 524280},       {"hbms", c->hbms, 500},
        {"failhb", c->failhb, 38},             {"failms", c->failms, 19000},
        {"signTimeoutSec", c->signTimeoutSec, 870}, {"iotgwPort", c->iotgwPort, 80},
        {"discoveryMs", c->discoveryMs, 1080}, {"videoQueue", c->videoQueue, 15},
        {"audioQueue", c->audioQueue, 25},     {"p2pStepThreeMs", c->p2pStepThreeMs, 5500},
        {"relayStepThreeMs", c->relayStepThreeMs, 7800}, {"useLanSign", c->useLanSign, 1},
        {"upnp", c->upnp, 0},                  {"pool", static_cast<int64_t>(c->PoolSize()), 0},
    };
    for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
    EXPECT_EQ(c->discoveryAddr, "255.255.255.255:20190");
    EXPECT_TRUE(c->iotgwAddr.empty());
    EXPECT_TRUE(c->upnpIgdUrl.empty());
    EXPECT_TRUE(c->upnpMulticastIf.empty());
    EXPECT_TRUE(c->GetSign("any").empty());
    EXPECT_FALSE(c->Deinit());
    c->SetDeinit();
    EXPECT_TRUE(c->Deinit());
}

TEST(Config, SettersRefuseEmptyValuesWithTheirTextsAndStoreNothing) {
    struct Row {
        const char* what;
        std::function<Status(Config&)> set;
        const char* text;  // empty: accepted
    } rows[] = {
        {"empty id", [](Config& c) { return c.SetClientID("", "s"); }, "错误的clientID: 不能为空"},
        {"empty secret", [](Config& c) { return c.SetClientID("id", ""); }, "错误的clientSecret: 不能为空"},
        {"empty user", [](Config& c) { return c.SetUserPass("", "pw-hidden"); },
         "uid: , pass: [redacted], 字符串不能为空"},
        {"empty pass", [](Config& c) { return c.SetUserPass("u1", ""); }, "uid: u1, pass: [redacted], 字符串不能为空"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto c = NewConfig(nullptr);
        auto st = r.set(*c);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().text(), r.text);
        EXPECT_EQ(st.error().text().find("pw-hidden"), std::string::npos);
        EXPECT_TRUE(c->ClientID().empty());
        EXPECT_TRUE(c->ClientSecret().empty());
        EXPECT_TRUE(c->Uid().empty());
        EXPECT_TRUE(c->Pass().empty());
    }
    auto c = NewConfig(nullptr);
    ASSERT_TRUE(c->SetClientID("id", "secret").ok());
    ASSERT_TRUE(c->SetUserPass("u1", "pw").ok());
    EXPECT_EQ(c->ClientID(), "id");
    EXPECT_EQ(c->ClientSecret(), "secret");
    EXPECT_EQ(c->Uid(), "u1");
    EXPECT_EQ(c->Pass(), "pw");
}

TEST(Config, AddGlbsAddrTakesOnlyTcpOrUdpWithHostAndPort) {
    struct Row {
        const char* addr;
        bool ok;
        const char* host;
    } rows[] = {
        {"udp://8.8.8.8:465", true, "8.8.8.8"}, {"tcp://h:53", true, "h"},
        {"h:53", false, ""},                    {"http://h", false, ""},
        {"tcp://h", false, ""},                 {"udp://:53", false, ""},
        {"tcp://h:0", false, ""},               {"tcp://h:99999", false, ""},
        {"tcp://h:53/path", false, ""},         {"", false, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.addr);
        auto c = NewConfig(nullptr);
        auto st = c->AddGlbsAddr(r.addr);
        EXPECT_EQ(st.ok(), r.ok);
        if (r.ok) {
            EXPECT_EQ(c->GlbsAddrs(), std::vector<std::string>{r.addr});
            EXPECT_EQ(c->SeelogHost(), r.host);
        } else {
            EXPECT_EQ(st.error().text(), std::string("url.ParseRequestURI(") + r.addr +
                                             "), 格式不合法，必须是: tcp://domain:port 或者 udp://8.8.8.8:465");
            EXPECT_TRUE(c->GlbsAddrs().empty());
        }
    }
}

TEST(Config, ThePoolMakesOneConnectionPerDeviceUnderConcurrentCallers) {
    auto c = NewConfig(nullptr);
    std::atomic<int> made{0};
    std::vector<std::thread> ts;
    std::vector<std::shared_ptr<void>> got(8);
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&, i] {
            got[i] = c->PoolGetOrMake("did-1", [&] {
                made.fetch_add(1);
                return std::make_shared<int>(i);
            });
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(made.load(), 1);
    for (const auto& g : got) EXPECT_EQ(g, got[0]);
    EXPECT_EQ(c->PoolGet("did-1"), got[0]);
    // A stale remover leaves a newer connection in place.
    auto other = std::make_shared<int>(99);
    c->PoolDelete("did-1", other);
    EXPECT_EQ(c->PoolSize(), 1u);
    c->PoolDelete("did-1", got[0]);
    EXPECT_EQ(c->PoolGet("did-1"), nullptr);
    c->SetSign("did-1", "$Lsign");
    EXPECT_EQ(c->GetSign("did-1"), "$Lsign");
}

TEST(Config, HeartbeatDebugSwitchesStartOnAndAreProcessWide) {
    EXPECT_TRUE(Config::DebugConnHBD());
    EXPECT_TRUE(Config::DebugConnHBU());
    Config::SetDebugConnHBU(false);
    EXPECT_FALSE(Config::DebugConnHBU());
    EXPECT_TRUE(Config::DebugConnHBD());
    Config::SetDebugConnHBD(false);
    EXPECT_FALSE(Config::DebugConnHBD());
    Config::SetDebugConnHBD(true);
    Config::SetDebugConnHBU(true);
}

}  // namespace
}  // namespace pellwin::uauser
