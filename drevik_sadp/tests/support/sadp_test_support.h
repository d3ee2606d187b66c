#pragma once
// Shared pieces of the search library's tests: running a test of this binary
// inside the namespace fixture, the NIC information callback over the
// namespace's real interfaces, a log sink and a collector of messages.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "drevik/drevik_sadp.h"
#include "testnet.h"

namespace sadp_test {

// The test network: the program moves into a network namespace of its own
// (before any thread starts, through the environment below), with eleven
// veth pairs sadpN (10.77.N.1/24) whose far ends sadpN-p (10.77.N.2/24) sit
// in one peer namespace, where fake devices run.
constexpr int kAdapterCount = 11;

class NetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// True once the network stands; else why not.
bool networkReady();
const std::string& whyNoNetwork();
// The peer namespace (null without the network).
testnet::Peer* peerNamespace();
std::string adapterName(int index);

#define SADP_NEED_NETWORK()                                                                            \
    do {                                                                                               \
        if (!::sadp_test::networkReady())                                                              \
            GTEST_SKIP() << "needs its own network namespace (run as root): " << ::sadp_test::whyNoNetwork(); \
    } while (0)

// The NIC information callback: address and MAC of the named interface in
// the calling thread's namespace; 100, or 1 for an unknown interface.
int nicInfoFromSystem(const char* iface, mirv_nic_info_s* out);

// Interface MAC in the calling thread's namespace (zeros when unknown).
std::vector<uint8_t> macOf(const std::string& iface);

// Collects log lines (level and text) from any thread.
class LogCapture {
public:
    static LogCapture& instance();
    static void sink(uint8_t level, const char* line);

    void clear();
    bool has(const std::string& text) const;
    int count(const std::string& text) const;
    bool waitFor(const std::string& text, int timeoutMs) const;
    std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// One message as the library handed it on.
struct Delivered {
    drevik_sadp_peer_s peer{};
    std::vector<uint8_t> peerCopy;  // 64 bytes when the callback gave a copy
    std::vector<uint8_t> data;
    bool dataNull = false;
};

// Collects deliveries from any thread.
class Collector {
public:
    void add(Delivered d);
    void clear();
    std::vector<Delivered> all() const;
    bool waitFor(const std::function<bool(const Delivered&)>& match, int timeoutMs, Delivered* out = nullptr) const;
    // True when nothing matching arrives within timeoutMs.
    bool staysAway(const std::function<bool(const Delivered&)>& match, int timeoutMs) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Delivered> items_;
};

std::string macText(const uint8_t* mac);

}  // namespace sadp_test

namespace sadp_test {

// A settings file (mode 0600) with a fresh password key and fresh IV bytes,
// named by OSTREL_SETTINGS_FILE, so the library and the fake read the same.
class KeysEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static const std::vector<uint8_t>& passwordKey();
    static const std::vector<uint8_t>& ivBytes();
};

}  // namespace sadp_test
