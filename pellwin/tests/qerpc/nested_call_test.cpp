// A command handler running on the client pool makes a synchronous call:
// its answer is handed over by the reader, not queued behind the handler
// on the pool, so the call is answered instead of timing out.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "qerpc/tcpcliconn.h"
#include "qerpc_peer.h"
#include "support/echo_module.h"
#include "support/run_key.h"
#include "testsupport/wait.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using testsupport::MakeReq;

constexpr uint64_t kEcho = 10;

std::unique_ptr<qerpc_peer::QerpcPeer> startPeer() {
    qerpc_peer::QerpcPeer::Config cfg;
    cfg.key = testsupport::RunKey();
    auto peer = std::make_unique<qerpc_peer::QerpcPeer>(cfg);
    std::string error;
    EXPECT_TRUE(peer->Start(error)) << error;
    return peer;
}

TCPCliConnPtr dial(const qerpc_peer::QerpcPeer& peer, const ServicePtr& svc) {
    auto c = Dail("tcp://127.0.0.1:" + std::to_string(peer.Port()), {}, svc, 3s, nullptr);
    EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error().text());
    return c.value();
}

std::string textOf(const InvokeAnswer& a) {
    return a.Message ? static_cast<const qerpctest::Resp&>(*a.Message).text() : std::string("<none>");
}

TEST(NestedCall, AHandlerOnTheClientPoolGetsItsAnswer) {
    struct Row {
        const char* name;
        bool sameClient;  // the nested call goes back over the pushing client
    };
    for (const Row& r : {Row{"on a second client", false}, Row{"on the same client", true}}) {
        SCOPED_TRACE(r.name);
        auto svc = testsupport::EchoService(kEcho, std::make_shared<testsupport::EchoController>());
        auto pushing = startPeer();
        auto answering = startPeer();
        auto first = dial(*pushing, svc);
        auto second = r.sameClient ? first : dial(*answering, svc);
        ASSERT_TRUE(first && second);
        constexpr int kPushes = 100;
        std::mutex mu;
        std::set<std::string> answered;
        std::vector<std::string> failures;
        first->SetCmdCB([&](packets::CmdPacket& p, const RPCConnPtr&) -> Status {
            std::string want = "nested " + std::to_string(p.CmdSeq);
            auto a = second->Invoke(Context::Background(), kEcho, MakeReq(want));
            std::lock_guard<std::mutex> l(mu);
            if (!a.ok()) {
                failures.push_back(a.error().text());
            } else if (textOf(a.value()) != want) {
                failures.push_back("answer " + textOf(a.value()) + " for " + want);
            } else {
                answered.insert(want);
            }
            return Ok();
        });
        ASSERT_TRUE(pushing->WaitLive(1, 5s));
        // All pushed at once: the handlers queue up on the pool.
        for (int i = 1; i <= kPushes; ++i) {
            ASSERT_EQ(pushing->Send({kEcho, static_cast<uint64_t>(i), ToBytes(MakeReq("push").SerializeAsString())}), 1);
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                std::lock_guard<std::mutex> l(mu);
                return answered.size() + failures.size() == kPushes;
            },
            60s));
        std::lock_guard<std::mutex> l(mu);
        EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
        EXPECT_EQ(answered.size(), static_cast<size_t>(kPushes));
        first->SetCmdCB(nullptr);
        EXPECT_FALSE(first->IsClose()) << "a time-out closed the link";
    }
}

TEST(NestedCall, APreHookStillSeesAnswersFirstAndCanConsumeThem) {
    auto svc = testsupport::EchoService(kEcho, std::make_shared<testsupport::EchoController>());
    auto peer = startPeer();
    auto c = dial(*peer, svc);
    ASSERT_TRUE(c);
    std::atomic<int> hooked{0};
    std::atomic<bool> consume{false};
    c->SetPreHookCB([&](packets::QEPacket& p, const RPCConnPtr&) -> Status {
        auto* cmd = packets::PacketAs<packets::CmdPacket>(&p);
        if (cmd && cmd->RPCType == packets::kRPCAnswer) hooked.fetch_add(1);
        if (consume.load()) return Error("consumed");
        return Ok();
    });
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("seen"));
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(textOf(a.value()), "seen");
    EXPECT_EQ(hooked.load(), 1) << "the pre-hook saw the answer not exactly once";
    consume.store(true);
    c->SyncWriteTimeoutMs = 300;
    c->SetautoClose(false);
    auto b = c->Invoke(Context::Background(), kEcho, MakeReq("eaten"));
    ASSERT_FALSE(b.ok());
    EXPECT_NE(b.error().text().find("timeout(300ms)"), std::string::npos) << b.error().text();
    EXPECT_EQ(hooked.load(), 2);
}

}  // namespace
}  // namespace pellwin::qerpc
