// The factory search against a fake camera: which devices each pass
// reports as new, as there, and the task's end.
#include <gtest/gtest.h>

#include <mutex>

#include "lan_cameras.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"
#include "uauser/factorytools.h"

namespace pellwin::uauser {
namespace {

using ostrel::testsupport::waitUntil;
using qerpc_peer::DiscoveryReply;

// Every callback call, in order: 'N' new devices, 'A' all devices.
struct Calls {
    std::mutex mu;
    std::vector<std::pair<char, std::vector<std::string>>> list;

    DevicesCB cb(char kind) {
        return [this, kind](const std::vector<DeviceInfo>& devs) {
            std::vector<std::string> ids;
            for (const auto& d : devs) ids.push_back(d.Did);
            std::lock_guard<std::mutex> l(mu);
            list.emplace_back(kind, std::move(ids));
        };
    }
    size_t count(char kind) {
        std::lock_guard<std::mutex> l(mu);
        size_t n = 0;
        for (const auto& c : list) n += c.first == kind;
        return n;
    }
    std::vector<std::pair<char, std::vector<std::string>>> all() {
        std::lock_guard<std::mutex> l(mu);
        return list;
    }
};

using Ids = std::vector<std::string>;

TEST(FactoryTools, NewDevicesOnceThenAllEachPassAndANewcomerAlone) {
    std::string err;
    auto cam = testing::startCamera("127.0.0.1", 0, err);
    ASSERT_TRUE(cam) << err;
    ASSERT_TRUE(cam->ScriptDiscovery(DiscoveryReply{"F1"}, err));
    Calls calls;
    auto f = NewFactoryTools("127.0.0.1", cam->Port(), 100, 10, calls.cb('N'), calls.cb('A'));
    EXPECT_EQ(f->TimeoutMs(), 800);
    EXPECT_EQ(f->IntervalMs(), 600);
    ASSERT_TRUE(waitUntil([&] { return calls.count('A') >= 2; }, 20000));
    // A second camera shows up behind the same address.
    ASSERT_TRUE(cam->ScriptDiscovery(DiscoveryReply{"F1"}, err, 0, {DiscoveryReply{"F2"}}));
    ASSERT_TRUE(waitUntil([&] { return calls.count('N') >= 2; }, 20000));
    f->Stop();
    auto got = calls.all();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], (std::pair<char, Ids>{'N', {"F1"}}));
    EXPECT_EQ(got[1], (std::pair<char, Ids>{'A', {"F1"}}));
    EXPECT_EQ(got[2], (std::pair<char, Ids>{'A', {"F1"}}));
    // Passes between the script change and the newcomer's pass repeat F1 alone.
    size_t i = 3;
    while (i < got.size() && got[i] == std::pair<char, Ids>{'A', {"F1"}}) ++i;
    ASSERT_LT(i + 1, got.size());
    EXPECT_EQ(got[i], (std::pair<char, Ids>{'N', {"F2"}}));
    EXPECT_EQ(got[i + 1], (std::pair<char, Ids>{'A', {"F1", "F2"}}));
}

TEST(FactoryTools, LongerSettingsStayAndStoppingEndsAPassUnderWay) {
    std::string err;
    auto cam = testing::startCamera("127.0.0.1", 0, err);
    ASSERT_TRUE(cam) << err;
    testing::silence(*cam);
    Calls calls;
    auto f = NewFactoryTools("127.0.0.1", cam->Port(), 60000, 60000, calls.cb('N'), calls.cb('A'));
    EXPECT_EQ(f->TimeoutMs(), 60000);
    EXPECT_EQ(f->IntervalMs(), 60000);
    ASSERT_TRUE(cam->WaitProbes(1, std::chrono::seconds(10)));
    // A minute-long search ends at its next probe; the test's own time-out
    // would catch a join that waits the minute out.
    f->Stop();
    EXPECT_EQ(calls.all().size(), 0u);
}

TEST(FactoryTools, ASearchThatCannotRunIsLoggedAndRetried) {
    testsupport::LogCapture log;
    Calls calls;
    auto f = NewFactoryTools("no-such-address", 20190, 100, 10, calls.cb('N'), calls.cb('A'));
    ASSERT_TRUE(log.WaitFor("localUDPDiscovery(), no discovery target address.", std::chrono::seconds(20), 2, "warn"));
    f->Stop();
    EXPECT_EQ(calls.all().size(), 0u);
}

}  // namespace
}  // namespace pellwin::uauser
