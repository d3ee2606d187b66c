// Many TCP RPC clients at once against the event-loop server, answers
// written from the pool's thread while the loops read: none lost, none
// mismatched.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "loop_run.h"
#include "qerpc/tcpcliconn.h"
#include "support/echo_module.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using testing::LoopRun;

// Opens every connection first, then gives each its own thread that makes its calls one after
// another, so the load comes from connections running in parallel. Each call carries a number that
// its answer must return. Threads share only the two atomic counters and the connection list,
// which no longer changes once they start.
constexpr uint64_t kEcho = 21;

TEST(LoopServerLoad, ParallelClientsGetTheirOwnAnswers) {
    const int clients = testing::kUnderTsan ? 50 : 1000;
    const int calls = testing::kUnderTsan ? 20 : 100;
    auto ctl = std::make_shared<testsupport::EchoController>();
    LoopRun run("tcp://127.0.0.1:0", 0, [&](RPCLoopServer& s) {
        s.Service = testsupport::EchoService(kEcho, ctl);
        s.SetPktMode(kModeWorker);
    });
    ASSERT_EQ(run.srv->GetMode(), kModeWorker);
    auto answers = testsupport::EchoService(kEcho, ctl);
    const std::string url = "tcp://" + run.srv->Addr();
    std::vector<TCPCliConnPtr> conns(static_cast<size_t>(clients));
    for (auto& c : conns) {
        auto d = DailNoReconn(url, {}, answers, 10s, nullptr);
        ASSERT_TRUE(d.ok()) << d.error().text();
        c = std::move(d).value();
        c->SyncWriteTimeoutMs.store(60000);
    }
    std::atomic<int> good{0}, bad{0};
    std::vector<std::thread> callers;
    for (int k = 0; k < clients; ++k) {
        callers.emplace_back([&, k] {
            for (int i = 0; i < calls; ++i) {
                // Unique over the whole run because i stays below 1000: client 3's call 7 sends
                // 3007, which no other call sends, so an answer delivered to the wrong caller
                // counts as bad.
                int64_t n = int64_t{k} * 1000 + i;
                auto a = conns[static_cast<size_t>(k)]->Invoke(Context::Background(), kEcho,
                                                             testsupport::MakeReq("load", n));
                if (a.ok() && static_cast<const qerpctest::Resp&>(*a.value().Message).n() == n) {
                    good.fetch_add(1);
                } else {
                    bad.fetch_add(1);
                }
            }
        });
    }
    for (auto& t : callers) t.join();
    // Checked after the joins, when the counters are final: 1000 * 100 = 100000 good calls, or 50
    // * 20 = 1000 under ThreadSanitizer.
    EXPECT_EQ(good.load(), clients * calls);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(run.srv->Count(), clients);
    for (auto& c : conns) (void)c->Close();
    conns.clear();
}

}  // namespace
}  // namespace pellwin::qerpc
