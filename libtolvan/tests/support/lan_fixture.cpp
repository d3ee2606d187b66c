#include "lan_fixture.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "ostrel/netadapters.h"

namespace tolvan_test {

namespace {

std::string g_why;

class NamespaceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { testnet::isolate(&g_why); }
};

std::mutex g_mutex;
std::vector<LanAnswer> g_answers;

}  // namespace

void useOwnNetworkNamespace() { ::testing::AddGlobalTestEnvironment(new NamespaceEnvironment); }

const std::string& namespaceProblem() { return g_why; }

void recordLanAnswer(tolv_lan_srv_e kind, char* data, int len, void* peer, int size) {
    LanAnswer a{kind, data ? std::string(data, static_cast<size_t>(len)) : std::string(), {}};
    if (size == 32) std::memcpy(&a.peer, peer, 32);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answers.push_back(a);
}

std::vector<LanAnswer> lanAnswers() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_answers;
}

void clearLanAnswers() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_answers.clear();
}

const LanAnswer* lanAnswerOf(const std::vector<LanAnswer>& all, int kind, const std::string& bodyPart) {
    for (auto& a : all)
        if (a.kind == kind && a.body.find(bodyPart) != std::string::npos) return &a;
    return nullptr;
}

std::vector<uint8_t> macOf(const std::string& ifname) {
    netadapter_s list[32];
    int n = netadapters_list(list, 32);
    for (int i = 0; i < n; ++i)
        if (ifname == list[i].name) return std::vector<uint8_t>(list[i].mac, list[i].mac + 6);
    return std::vector<uint8_t>(6, 0);
}

void LanTest::SetUp() {
    if (!testnet::isolated()) GTEST_SKIP() << "needs its own network namespace (run as root): " << g_why;
    clearLanAnswers();
    peer_ = std::make_unique<testnet::Peer>();
    ASSERT_TRUE(peer_->ok());
}

void LanTest::TearDown() {
    TOLVAN_StopLanService();
    if (peer_) peer_->run([&] { fakes_.clear(); });
    peer_.reset();
    for (auto& n : links_) testnet::sh("ip link del " + n);
}

fake_tolvan::FakeTolvanLan* LanTest::link(const std::string& here, const std::string& there,
                                          const std::string& subnet) {
    bool made = subnet.empty() ? testnet::vethPair(here, there, *peer_, "", "")
                               : testnet::vethPair(here, there, *peer_, subnet + ".1/24", subnet + ".2/24");
    EXPECT_TRUE(made) << here;
    links_.push_back(here);
    fake_tolvan::FakeTolvanLan* fake = nullptr;
    peer_->run([&] {
        fakes_.push_back(std::make_unique<fake_tolvan::FakeTolvanLan>(
            fake_tolvan::FakeTolvanLan::Config{there, "{\"sn\":\"" + there + "\"}"}));
        if (fakes_.back()->start()) fake = fakes_.back().get();
    });
    return fake;
}

int transportsOf(const std::vector<fake_tolvan::LanPacket>& packets) {
    int kinds = 0;
    for (auto& p : packets) kinds |= p.transport;
    return kinds;
}

bool LanTest::searchUntil(size_t kinds, int ms, const std::string& bodyPart) {
    // A search sent while a link still comes up is lost: one more at every
    // look, the looks paced by the wait's step so that answers have a moment.
    return waitUntil([&] {
        std::set<int> seen;
        for (auto& a : lanAnswers())
            if (a.body.find(bodyPart) != std::string::npos) seen.insert(a.kind);
        if (seen.size() >= kinds) return true;
        TOLVAN_LanSearchOnce();
        return false;
    }, ms, 100);
}

std::vector<fake_tolvan::LanPacket> LanTest::searchSeenBy(fake_tolvan::FakeTolvanLan* fake, int transports) {
    fake->clear();
    TOLVAN_LanSearchOnce();
    waitUntil([&] { return (transportsOf(fake->packets()) & transports) == transports; }, 1000);
    // The transports the search must not take get their chance to carry it
    // all the same: nothing more may follow.
    if (transports != kEveryTransport) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return fake->packets();
}

std::set<uint16_t> LanTest::broadcastPorts(const std::vector<fake_tolvan::LanPacket>& packets) {
    std::set<uint16_t> ports;
    for (auto& p : packets)
        if (p.transport == TOLV_LAN_SRV_BROADCAST) ports.insert(p.src_port);
    return ports;
}

}  // namespace tolvan_test
