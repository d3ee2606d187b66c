// The session's directory cache against the fake directory on loopback:
// the start-up query over udp and tcp with dead addresses before it, the
// device ids added from their JSON text, and stale entries asked again.
#include <gtest/gtest.h>

#include <atomic>

#include "directory_rig.h"
#include "fake_glbs.h"
#include "fake_http/igd_stub.h"
#include "peer_proto.h"
#include "support/free_port.h"
#include "support/log_capture.h"
#include "support/run_key.h"
#include "testsupport/wait.h"
#include "uauser/conncache/conncache.h"

namespace pellwin::uauser {
namespace {

using namespace std::chrono_literals;

constexpr const char* kClientId = "client-7";
constexpr const char* kSecret = "secret-for-tests";

common::ResSrv server(int32_t kind, const std::string& ip, int port) {
    ::common::ResSrv s;
    s.set_res_srv(kind);
    s.set_ipaddr(ip);
    s.add_ports(port);
    return s;
}

GetConnServersByUser::Conninfo entry(const std::string& did, int64_t reqTime, const std::string& signKey) {
    GetConnServersByUser::Conninfo c;
    c.set_did(did);
    c.mutable_p2p()->set_ipaddr("127.0.0.1");
    c.mutable_p2p()->add_ports(4000);
    c.set_req_time(reqTime);
    c.set_sign_key(signKey);
    return c;
}

struct Directory {
    std::string protoName;
    std::unique_ptr<fake_glbs::FakeGlbs> fake;

    explicit Directory(const std::string& proto, std::vector<::common::ResSrv> srvs = {},
                       std::vector<GetConnServersByUser::Conninfo> conns = {})
        : protoName(proto), fake(testing::StartDirectory(proto, kClientId, kSecret, std::move(srvs), std::move(conns))) {}
    ~Directory() { fake->Stop(); }
    std::string Addr() const { return Sprintf("%s://127.0.0.1:%d", protoName, fake->Port()); }
    template <typename Req>
    std::vector<Req> Asked(uint64_t cmd) const {
        return qerpc_peer::Requests<Req>(fake->Peer().Frames(), cmd);
    }
    size_t Asked604() const { return Asked<GetConnServersByUser::Req>(fake_glbs::kConnServersByUser).size(); }
};

std::unique_ptr<Directory> directory(const std::string& proto, std::vector<::common::ResSrv> srvs = {},
                                     std::vector<GetConnServersByUser::Conninfo> conns = {}) {
    return std::make_unique<Directory>(proto, std::move(srvs), std::move(conns));
}

ConfigPtr sessionConfig(const std::vector<std::string>& glbsAddrs, const std::string& secret = kSecret) {
    auto conf = NewConfig(nullptr);
    EXPECT_TRUE(conf->SetUserPass("user-1", "pass-1").ok());
    EXPECT_TRUE(conf->SetClientID(kClientId, secret).ok());
    for (const auto& a : glbsAddrs) EXPECT_TRUE(conf->AddGlbsAddr(a).ok()) << a;
    return conf;
}

HostResolver answering(bool resolves, std::atomic<int>* asked = nullptr) {
    return [resolves, asked](const std::string&) {
        if (asked) asked->fetch_add(1);
        return resolves;
    };
}

TEST(ConnCacheStart, TheFirstDirectoryThatAnswersGivesTheServerList) {
    for (const char* proto : {"udp", "tcp"}) {
        SCOPED_TRACE(proto);
        // Two of kind 8: the last one counts.
        auto dir = directory(proto, {server(kSrvNat, "127.0.0.2", 91), server(kSrvP2P, "127.0.0.1", 5001),
                                     server(kSrvNat, "127.0.0.1", 92)});
        const std::string dead = Sprintf("%s://127.0.0.1:%d", proto,
                                         testsupport::FreePort(std::string(proto) == "udp" ? SOCK_DGRAM : SOCK_STREAM));
        auto cache = std::make_shared<ConnCache>(sessionConfig({dead, dir->Addr()}), answering(true));
        ASSERT_TRUE(cache->Start().ok());

        ASSERT_EQ(cache->Servers().size(), 3u);
        auto nat = cache->Server(kSrvNat);
        ASSERT_TRUE(nat);
        EXPECT_EQ(nat->ipaddr(), "127.0.0.1");
        EXPECT_EQ(nat->ports(0), 92);
        ASSERT_TRUE(cache->Server(kSrvP2P));
        EXPECT_FALSE(cache->Server(9));

        ASSERT_TRUE(ostrel::testsupport::waitUntil(
            [&] { return !dir->Asked<GetServersByUser::Req>(fake_glbs::kServersByUser).empty(); }));
        const auto asked = dir->Asked<GetServersByUser::Req>(fake_glbs::kServersByUser);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].access_key(), kClientId);
        ASSERT_EQ(asked[0].res_srv_size(), 2);
        EXPECT_EQ(asked[0].res_srv(0), kSrvNat);
        EXPECT_EQ(asked[0].res_srv(1), kSrvP2P);
        EXPECT_GT(asked[0].req_timems(), 0);
    }
}

TEST(ConnCacheStart, NoDirectoryReachedIsLoggedAndNoError) {
    testsupport::LogCapture logs;
    const std::string dead = Sprintf("tcp://127.0.0.1:%d", testsupport::FreePort());
    auto cache = std::make_shared<ConnCache>(sessionConfig({dead}), answering(true));
    EXPECT_TRUE(cache->Start().ok());
    EXPECT_TRUE(cache->Servers().empty());
    EXPECT_TRUE(logs.Has("ConnCache.Start()", "warn")) << "no line about the failed start";
}

TEST(ConnCacheStart, AFailedNetworkCheckSendsNothing) {
    auto dir = directory("udp", {server(kSrvNat, "127.0.0.1", 91)});
    testsupport::LogCapture logs;
    std::atomic<int> resolved{0};
    auto cache = std::make_shared<ConnCache>(sessionConfig({"udp://glbs.invalid:7000", dir->Addr()}),
                                             answering(false, &resolved));
    EXPECT_TRUE(cache->Start().ok());
    EXPECT_TRUE(logs.Has("netDetect.CheckDns() is false."));
    EXPECT_EQ(resolved.load(), 2) << "each directory host goes to the resolver";
    EXPECT_TRUE(cache->Servers().empty());
    EXPECT_EQ(dir->fake->Peer().DatagramsIn(), 0u);
}

// The agent's own mapping is the process's: the sessions with upnp on share
// it, the last one to go deletes it; one with upnp off asks no gateway.
TEST(ConnCacheStart, SessionsWithUpnpOnHoldTheAgentsOneMapping) {
    fake_http::IgdStub gw;
    ASSERT_TRUE(gw.start({}));
    const ::common::Natinfo before = ProcessNatRecord().Get();
    const std::string dead = Sprintf("tcp://127.0.0.1:%d", testsupport::FreePort());
    auto session = [&](bool upnp) {
        auto conf = sessionConfig({dead});
        conf->upnp = upnp;
        conf->upnpIgdUrl = gw.descriptionUrl();
        auto cache = std::make_shared<ConnCache>(conf, answering(true));
        EXPECT_TRUE(cache->Start().ok());
        return cache;
    };
    auto off = session(false);
    EXPECT_TRUE(gw.actions().empty());
    EXPECT_EQ(ProcessNatRecord().Get().upnp(), 0);

    auto first = session(true);
    auto second = session(true);
    ASSERT_EQ(gw.added().size(), 1u) << "one mapping for the process";
    const auto nat = ProcessNatRecord().Get();
    EXPECT_EQ(nat.upnp(), 1);
    EXPECT_EQ(nat.upnp_protocol(), 1);
    EXPECT_EQ(std::to_string(nat.upnp_port()), gw.added()[0].externalPort);
    EXPECT_EQ(nat.external_ip(), "203.0.113.7");

    first.reset();
    EXPECT_TRUE(gw.deletedPorts().empty()) << "another session still holds it";
    EXPECT_EQ(ProcessNatRecord().Get().upnp(), 1);
    second.reset();
    EXPECT_EQ(gw.deletedPorts(), std::vector<std::string>{gw.added()[0].externalPort});
    EXPECT_EQ(ProcessNatRecord().Get().upnp(), 0);
    ProcessNatRecord().Update([&](::common::Natinfo& n) { n = before; });
    gw.stop();
}

TEST(NetDetectCheck, OneResolvingHostIsEnough) {
    const std::vector<std::string> addrs{"udp://a.invalid:1", "tcp://b.invalid:2"};
    std::vector<std::string> asked;
    NetDetect onlyB([&](const std::string& h) {
        asked.push_back(h);
        return h == "b.invalid";
    });
    EXPECT_TRUE(onlyB.CheckDns(addrs));
    EXPECT_EQ(asked, (std::vector<std::string>{"a.invalid", "b.invalid"}));
    EXPECT_FALSE(onlyB.CheckDns({}));
    EXPECT_FALSE(onlyB.CheckDns({"not a url"}));
    EXPECT_TRUE(NetDetect(SystemResolver()).CheckDns({"udp://127.0.0.1:9"})) << "a literal needs no lookup";
}

TEST(ConnCacheAddDids, EachTextGivesItsResultAndStoredIds) {
    struct Case {
        const char* name;
        std::string json;
        bool refusedSecret;
        bool checkPasses;
        bool ok;
        std::vector<std::string> stored;
        size_t entries;
        size_t asked604;
    };
    const std::vector<Case> cases{
        {"not json", "x", false, true, false, {}, 0, 0},
        {"not texts", "[1]", false, true, false, {}, 0, 0},
        {"empty", "[]", false, true, false, {}, 0, 0},
        {"duplicates and empty", R"(["a","a",""])", false, true, true, {"a"}, 1, 1},
        {"refused", R"(["a","b"])", true, true, false, {}, 0, 1},
        {"check false", R"(["a","b"])", false, false, true, {"a", "b"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = directory("udp", {}, {entry("a", 0, ""), entry("b", 0, "")});
        auto conf = sessionConfig({dir->Addr()}, c.refusedSecret ? "another-secret" : kSecret);
        auto cache = std::make_shared<ConnCache>(conf, answering(c.checkPasses));
        const Status st = cache->AddDids(c.json);
        EXPECT_EQ(st.ok(), c.ok) << (st.ok() ? "" : st.error().text());
        EXPECT_EQ(cache->Dids(), c.stored);
        EXPECT_EQ(cache->Size(), c.entries);
        if (c.asked604 > 0) {
            ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return dir->Asked604() >= c.asked604; }));
            const auto req = dir->Asked<GetConnServersByUser::Req>(fake_glbs::kConnServersByUser).at(0);
            EXPECT_EQ(req.uid(), "user-1");
            EXPECT_EQ(static_cast<size_t>(req.dids_size()), c.json == R"(["a","a",""])" ? 3u : 2u)
                << "the list goes as given";
        }
        EXPECT_EQ(dir->Asked604(), c.asked604);
    }
}

TEST(ConnCacheAddDids, EmptyListAndShutDownSessionTexts) {
    auto cache = std::make_shared<ConnCache>(sessionConfig({}), answering(true));
    auto st = cache->AddDids("[]");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "dids: [], 不能为空");
    cache->Conf()->SetDeinit();
    EXPECT_FALSE(cache->AddDids(R"(["a"])").ok());
    EXPECT_TRUE(cache->Dids().empty());
}

TEST(ConnCacheEntries, StaleSignaturesAreAskedAgainBeforeADial) {
    constexpr int64_t kNow = 1800000000;
    struct Case {
        const char* name;
        GetConnServersByUser::Conninfo c;
        size_t asked604;
    };
    const std::vector<Case> cases{
        {"871 s old", entry("cam", kNow - 871, "sig"), 2},
        {"870 s old", entry("cam", kNow - 870, "sig"), 1},
        {"no req_time", entry("cam", 0, "sig"), 1},
        {"no sign_key", entry("cam", kNow - 5000, ""), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = directory("udp", {}, {c.c});
        auto cache = std::make_shared<ConnCache>(sessionConfig({dir->Addr()}), answering(true));
        cache->SetClock([] { return kNow; });
        ASSERT_TRUE(cache->AddDids(R"(["cam"])").ok());
        auto got = cache->ConnInfoFor("cam");
        ASSERT_TRUE(got.ok()) << got.error().text();
        EXPECT_EQ(got.value().req_time(), c.c.req_time());
        EXPECT_EQ(got.value().sign_key(), c.c.sign_key());
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return dir->Asked604() >= c.asked604; }));
        EXPECT_EQ(dir->Asked604(), c.asked604);
        if (c.asked604 == 2) {
            const auto again = dir->Asked<GetConnServersByUser::Req>(fake_glbs::kConnServersByUser).at(1);
            ASSERT_EQ(again.dids_size(), 1);
            EXPECT_EQ(again.dids(0), "cam");
        }
    }
}

TEST(ConnCacheEntries, AMissingEntryIsAskedForAndAMissingNatIsUnknown) {
    auto withNat = entry("cam-nat", 0, "");
    withNat.mutable_nat()->set_nat_type(3);
    auto dir = directory("tcp", {}, {entry("cam", 0, ""), withNat});
    auto cache = std::make_shared<ConnCache>(sessionConfig({dir->Addr()}), answering(true));
    auto got = cache->ConnInfoFor("cam");
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got.value().nat().nat_type(), kNatTypeUnknown);
    auto kept = cache->ConnInfoFor("cam-nat");
    ASSERT_TRUE(kept.ok()) << kept.error().text();
    EXPECT_EQ(kept.value().nat().nat_type(), 3);
    auto none = cache->ConnInfoFor("nobody");
    EXPECT_FALSE(none.ok());
}

TEST(ConnCacheEntries, AnEntryWithoutDidIsDroppedAlone) {
    testsupport::LogCapture logs;
    auto dir = directory("udp", {}, {entry("", 0, ""), entry("a", 0, "")});
    auto cache = std::make_shared<ConnCache>(sessionConfig({dir->Addr()}), answering(true));
    ASSERT_TRUE(cache->AddDids(R"(["a",""])").ok());
    EXPECT_EQ(cache->Size(), 1u);
    EXPECT_TRUE(cache->Cached("a"));
    EXPECT_EQ(cache->Dids(), std::vector<std::string>{"a"});
    EXPECT_TRUE(logs.Has("an entry without did"));
}

TEST(ConnCacheEntries, TheTableKeepsAtMostItsLimit) {
    auto dir = directory("udp", {}, {entry("a", 0, ""), entry("b", 0, ""), entry("c", 0, "")});
    auto cache = std::make_shared<ConnCache>(sessionConfig({dir->Addr()}), answering(true), 2);
    ASSERT_TRUE(cache->AddDids(R"(["a","b","c"])").ok());
    EXPECT_EQ(cache->Size(), 2u);
    EXPECT_EQ(cache->Dids().size(), 3u);
}

}  // namespace
}  // namespace pellwin::uauser
