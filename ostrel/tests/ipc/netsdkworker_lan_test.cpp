// The protocol-stack worker's local start with the real LAN stacks, in a
// network namespace of its own (they probe the adapters): the arguments of
// init by the broadcast search setting, the capture notice when the
// raw-socket right has been dropped, and the release at the stop. The
// stacks start once per process, so each case runs in a process of its own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/appdata.h"
#include "app/appevent.h"
#include "ipc/netsdkworker.h"
#include "support/testapplication.h"
#include "testnet.h"
#include "testsupport/wait_qt.h"

using ostrel::testsupport::waitUntilPumping;

namespace {

// Names the case a child process runs.
constexpr const char *kCaseVariable = "NETSDKWORKER_LAN_CASE";

std::string g_why;

class NamespaceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { testnet::isolate(&g_why); }
};
const auto *const g_namespace = ::testing::AddGlobalTestEnvironment(new NamespaceEnvironment);

struct Case {
    const char *name;
    bool broadcastSearch;
    bool rawSockets;
    int mask;
};

const Case kCases[] = {
    {"broadcast", true, true, 5},
    {"no-broadcast", false, true, 4},
    {"no-raw-sockets", true, false, 5},
};

}  // namespace

TEST(LocalStart, TheLanStacksStartWithTheSettingsArguments)
{
    if (!testnet::isolated()) {
        GTEST_SKIP() << "needs its own network namespace (run as root): " << g_why;
    }
    char self[PATH_MAX] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::string command = std::string(kCaseVariable) + "=" + c.name + " ";
        if (!c.rawSockets) {
            if (testnet::sh("setpriv --help") != 0) {
                GTEST_SKIP() << "needs setpriv to drop the raw-socket right";
            }
            command += "setpriv --bounding-set -net_raw -- ";
        }
        command += std::string(self) + " --gtest_also_run_disabled_tests --gtest_filter=LocalStartCase.*";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// One case, in the child process the test above starts.
TEST(LocalStartCase, DISABLED_OneCase)
{
    const char *name = std::getenv(kCaseVariable);
    ASSERT_NE(name, nullptr) << "started without a case";
    const Case *c = nullptr;
    for (const Case &candidate : kCases) {
        if (std::string(candidate.name) == name) {
            c = &candidate;
        }
    }
    ASSERT_NE(c, nullptr) << name;
    ASSERT_TRUE(testnet::isolated()) << g_why;

    AppData::LoginMethod = 0;
    SystemConfig config = AppData::systemConfig();
    config.basic.EnableBCSearch = c->broadcastSearch;
    config.time.ReconnectInterval = 17;
    AppData::setSystemConfig(config);

    int captureNotices = 0;
    QObject receiver;
    QObject::connect(AppEvent::Instance(), &AppEvent::sig_npcapStartupException, &receiver,
                     [&] { ++captureNotices; }, Qt::QueuedConnection);

    std::mutex mutex;
    std::vector<int> arguments;
    int result = -1;
    int releases = 0;
    NetSDKWorker worker;
    NetSDKWorker::LanSeam seam;
    seam.init = [&](const std::vector<int> &args, int rc) {
        std::lock_guard<std::mutex> lock(mutex);
        arguments = args;
        result = rc;
    };
    seam.release = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++releases;
    };
    worker.setLanSeam(seam);
    worker.start();
    const auto initRan = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !arguments.empty();
    };
    ASSERT_TRUE(waitUntilPumping(initRan, std::chrono::seconds(30)));
    if (!c->rawSockets) {
        EXPECT_TRUE(waitUntilPumping([&] { return captureNotices >= 1; }, std::chrono::seconds(30)));
    }
    worker.stop();
    QCoreApplication::processEvents();

    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(arguments, (std::vector<int>{0, 128, 1, 17, 10000, 0, 3, 3, c->mask}));
    EXPECT_EQ(result, 0) << "init runs with or without the raw-socket right";
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(captureNotices, c->rawSockets ? 0 : 1);
}
