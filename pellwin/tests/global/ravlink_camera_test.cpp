// The camera's requests end to end: a camera of the qerpc peer's camera mode
// on a real LAN connection sends its custom and IoT commands, the agent's
// camera controllers hand them to the device callbacks, and the client on
// the session's WebSocket answers (or not). And a command published by the
// message broker reaching the session's WebSocket through the broker client.
#include <gtest/gtest.h>

#include "../uauser/ravlink_support.h"
#include "common/global/ravlink_av.h"
#include "fake_qemq_broker.h"
#include "global/client_answers.h"
#include "qemq/qemqclient.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using testsupport::AgentMessage;
using testsupport::AnswerTo;
using testsupport::ClientSession;

constexpr uint64_t kCustomCmd = 2699;
constexpr uint64_t kExecIOTCMD = 2780;
constexpr const char* kUser = "e2e-user";
constexpr const char* kPass = "e2e-pass";

uauser::ConfigPtr agentConfig() {
    auto conf = uauser::NewConfig(std::make_shared<UserAgentCallbacks>());
    EXPECT_TRUE(conf->SetUserPass(kUser, kPass).ok());
    return conf;
}

// The session with a bound client socket, and its connection to the camera
// dialled over the LAN as the agent opens it.
struct CameraSession {
    ClientSession client;
    uauser::testing::LanCamera camera;
    uauser::LocalDevs local;
    uauser::RavlinkPtr link;

    explicit CameraSession(const std::string& did)
        : client(kUser, "e2e-" + did, did), camera(did, uauser::testing::kNewKit) {
        client.Bind();
        auto conf = agentConfig();
        local.SetDevs({camera.dev});
        link = uauser::NewRavlink(conf, std::make_shared<uauser::ConnCache>(conf), did,
                                  std::make_shared<uauser::testing::RecordingCloseCB>());
        auto dialled = link->LanDailByDid(local);
        EXPECT_TRUE(dialled.ok()) << dialled.error().text();
        auto ci = std::make_shared<ConnectionInfo>();
        ci->SessionID = client.Session()->SessionID;
        ci->Did = did;
        ci->Conn = link;
        (void)ConnectionCache.Set(ConnKey(kUser, did), ci);
    }
    ~CameraSession() { (void)link->Close(); }

    qerpc_peer::CameraMode& cam() { return *camera.cam; }
    uint64_t request(uint64_t cmd, const std::string& json) {
        auto seq = cam().Request(cmd, json);
        EXPECT_TRUE(seq.ok()) << (seq.ok() ? "" : seq.error().text());
        return seq.ok() ? seq.value() : 0;
    }
    // The camera's answer; none when it did not come.
    std::optional<qerpc_peer::CameraFrame> answer(uint64_t seq) { return cam().WaitAnswer(seq, 30s); }
};

TEST(CameraRequests, CustomCommandAnsweredByTheClientOrEmpty) {
    CameraSession s("cam-e2e-1");
    auto seq = s.request(kCustomCmd, R"({"arg_int32":[41],"arg_string":["ping"]})");
    auto msg = AgentMessage(s.client, 0);
    ASSERT_TRUE(msg.IsObject());
    EXPECT_EQ(testsupport::JsonText(msg["body"]), R"({"arg_int32":[41],"arg_string":["ping"]})");
    EXPECT_TRUE(s.client.Deliver(
        AnswerTo(s.client, msg, R"("did":"cam-e2e-1","body":{"arg_int32":[42],"arg_string":["pong"]})")));
    auto a = s.answer(seq);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->frame.code, 0u);
    EXPECT_EQ(a->json, R"({"arg_int32":[42],"arg_string":["pong"]})");

    // Answers that do not count, and none at all: Code 1 with an empty
    // answer, the late answer finding no queue.
    const char* rests[] = {nullptr, R"("did":"another","body":{"arg_int32":[1]})", R"("did":7)"};
    size_t n = 1;
    for (const char* rest : rests) {
        auto late = s.request(kCustomCmd, R"({"arg_int32":[1]})");
        auto m = AgentMessage(s.client, n++);
        ASSERT_TRUE(m.IsObject());
        const std::string answer = AnswerTo(s.client, m, rest ? rest : R"("did":"cam-e2e-1","body":{})");
        if (rest) {
            EXPECT_TRUE(s.client.Deliver(answer));
        }
        auto got = s.answer(late);
        ASSERT_TRUE(got.has_value()) << (rest ? rest : "no answer");
        EXPECT_EQ(got->frame.code, 1u);
        EXPECT_TRUE(got->frame.payload.empty());
        EXPECT_FALSE(s.client.Deliver(answer)) << "after the call ended";
        EXPECT_EQ(s.client.Session()->SafeChan->Len(), 0u);
    }
}

TEST(CameraRequests, IotCommandAnsweredRewrittenOrNotAwaited) {
    CameraSession s("cam-e2e-2");
    auto seq = s.request(kExecIOTCMD, R"({"iot_cmds":{"cmds":[{"cid":76,"pint":[1,2,3,4],"pbs":"/////w=="}]}})");
    auto msg = AgentMessage(s.client, 0);
    ASSERT_TRUE(msg.IsObject());
    EXPECT_EQ(testsupport::JsonText(msg["body"]), R"({"did":"cam-e2e-2","cmds":[{"cid":76,"pint":[1,2,3,4,4294967295]}]})");
    EXPECT_TRUE(
        s.client.Deliver(AnswerTo(s.client, msg, R"("body":{"did":"cam-e2e-2","cmds":[{"cid":76,"pint":[0]}]})")));
    auto a = s.answer(seq);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->frame.code, 0u);
    EXPECT_EQ(a->json, R"({"iot_cmds":{"did":"cam-e2e-2","cmds":[{"cid":76,"pint":[0]}]}})");

    // An answer for another device: Code 1 with an empty payload.
    seq = s.request(kExecIOTCMD, R"({"iot_cmds":{"cmds":[{"cid":3}]}})");
    msg = AgentMessage(s.client, 1);
    ASSERT_TRUE(msg.IsObject());
    EXPECT_TRUE(s.client.Deliver(AnswerTo(s.client, msg, R"("body":{"did":"another"})")));
    a = s.answer(seq);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->frame.code, 1u);
    EXPECT_TRUE(a->frame.payload.empty());

    // Kind 21: written to the client, and the camera gets nothing even when
    // the client answers; a later request's answer marks the point by which
    // an answer would have come.
    auto quiet = s.request(kExecIOTCMD, R"({"iot_cmds":{"t":21,"cmds":[{"cid":3}]}})");
    msg = AgentMessage(s.client, 2);
    ASSERT_TRUE(msg.IsObject());
    // The call ends right after its write, without waiting.
    ASSERT_TRUE(waitUntil([&] { return s.client.Session()->SafeChan->Len() == 0; }, 20s));
    EXPECT_FALSE(s.client.Deliver(AnswerTo(s.client, msg, R"("body":{"did":"cam-e2e-2"})")));
    auto marker = s.request(kCustomCmd, R"({"arg_int32":[1]})");
    auto m = AgentMessage(s.client, 3);
    ASSERT_TRUE(m.IsObject());
    EXPECT_TRUE(s.client.Deliver(AnswerTo(s.client, m, R"("did":"cam-e2e-2","body":{"arg_int32":[2]})")));
    ASSERT_TRUE(s.answer(marker).has_value());
    for (const auto& f : s.cam().Frames())
        EXPECT_FALSE(f.frame.rpcType == packets::kRPCAnswer && f.frame.seq == quiet) << "the camera got an answer";
}

TEST(BrokerCommands, APublishReachesTheSessionsWebsocket) {
    fake_qemq_broker::FakeQemqBroker::Config cfg;
    cfg.key = testsupport::RunKey();
    cfg.account = kUser;
    cfg.password = kPass;
    cfg.hbInterval = 0;
    fake_qemq_broker::FakeQemqBroker broker(cfg);
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    ClientSession s(kUser, "e2e-broker", "cam-e2e-3");
    s.Bind();
    auto conf = agentConfig();
    conf->iotgwAddr = "127.0.0.1";
    conf->iotgwPort = broker.Port();
    qemq::QEMQClient client(conf);
    client.SetTransports({"tcp"});
    client.Start();
    ASSERT_TRUE(waitUntil([&] { return broker.Subscribes().size() == 1; }, 30s));

    ::common::QeiotCmd cmd;
    cmd.set_did("cam-e2e-3");
    cmd.set_timestamp(1700000000);
    auto* one = cmd.add_cmds();
    one->set_cid(12);
    one->add_pint(5);
    one->add_pstr("on");
    QEMQPublish::Req req;
    req.set_msg_id("m-1");
    req.set_topic(fake_qemq_broker::FakeQemqBroker::NotifyTopic(kUser));
    req.set_format(4);
    req.set_cmdid(8);
    req.set_msg_body(cmd.SerializeAsString());
    ASSERT_EQ(broker.Publish(req), 1);
    ASSERT_TRUE(s.Pair().WaitMessages(1, 30s));
    client.Stop();
    broker.Stop();
    EXPECT_EQ(s.Pair().Messages()[0], R"({"body":{"topic":")" + req.topic() +
                                          R"(","did":"cam-e2e-3","timestamp":1700000000,"cid":12,"pint":[5],)"
                                          R"("pstr":["on"]},"method":"PushCmdCB"})");
}

}  // namespace
}  // namespace pellwin::global
