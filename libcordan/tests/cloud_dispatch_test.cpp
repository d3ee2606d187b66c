// What the agent pushes over a bound session WebSocket, dispatched by
// QorvNetSDK to registered cloud devices: close notices, IoT commands and
// their answers, A/V frames, input that must be dropped, and the loss of the
// socket. The messages reach this thread through Qt's event queue: no tsan
// label.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "fake_http/http_base64.h"
#include "agent_media.h"
#include "cloud/cloudtest.h"
#include "core_base/avpacketqueue.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "support/stubdevice.h"

namespace {

using cloudtest::AgentUnderTest;

using cloudtest::cloudDevice;

// Text that is not JSON, or not an object, gives an empty object, so lookups on it simply fail to
// match and callers need no check of their own.
QJsonObject parsed(const std::string& s) { return QJsonDocument::fromJson(cloudtest::toQt(s)).object(); }

// Base64 also lets the inner JSON, with its quotes, be pasted into an outer JSON literal without
// escaping.
std::string pbs(const std::string& json) { return fake_http::base64Encode(json); }

// Each test gets its own fake agent, an open session and one registered device, dev-1. QorvNetSDK
// is a single instance that outlives the tests, so whatever a test registers or opens there has to
// be undone before the next one.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloudtest::startCloud();
        // A token set by an earlier test would still be in the shared instance, so it is emptied
        // before the session inputs are stored.
        sdk()->setAgentToken({});
        cloudtest::storeSessionInputs("dispatch-user");
        agent_ = std::make_unique<AgentUnderTest>();
        ASSERT_TRUE(cloudtest::openAgentSession());
        sid_ = sdk()->getSessionID().toStdString();
        // Pushing starts only after the agent has received a first message from the client over
        // the new socket.
        ASSERT_TRUE(a().waitFor([&] { return !a().wsMessages().empty(); }, 5000));
        device_ = cloudDevice("dev-1");
        sdk()->markDevicePointer(device_);
    }
    // The order matters: the device leaves the registry first, then the socket closes, and the
    // agent is destroyed only after it has seen the socket go. The last processEvents delivers
    // events still queued, so they do not run inside the next test.
    void TearDown() override {
        sdk()->unmarkDevicePointer(device_);
        sdk()->closeWS();
        cloudtest::waitUntil([&] { return a().webSocketCount() == 0; });
        agent_.reset();
        QCoreApplication::processEvents();
    }
    QorvNetSDK* sdk() { return QorvNetSDK::Instance(); }
    fake_agent::FakeAgent& a() { return agent_->agent; }

    // Pushes a close notice for an unregistered id and waits for its one
    // log line: everything pushed before it has been dispatched.
    void settle(cloudtest::CloudLog& log, const QString& marker) {
        // The count must be exactly 1, so a marker can be used only once per log. A failed ASSERT
        // in this helper returns from the helper alone, and the calling test goes on.
        a().pushCloseConn(sid_, marker.toStdString());
        ASSERT_TRUE(cloudtest::waitUntil([&] { return log.count(marker + " dev is null") == 1; }));
    }
    // The client's answers to IoT commands, by callid.
    std::vector<QJsonObject> answers(qint64 callid) {
        std::vector<QJsonObject> out;
        for (const auto& m : a().wsMessages()) {
            const QJsonObject o = parsed(m.data);
            if (o.value("method").toString() == "ConnQeiotCmdCB" && o.value("callid").toVariant().toLongLong() == callid)
                out.push_back(o);
        }
        return out;
    }

    std::unique_ptr<AgentUnderTest> agent_;
    std::string sid_;
    QSharedPointer<QorvDeviceImpl> device_;
};

// The first notice carries the did inside "body" and must have no effect. Only because settle
// proves it was dispatched does the unchanged status mean anything.
TEST_F(DispatchTest, CloseNoticeTakesTheTopLevelDidOnly) {
    cloudtest::CloudLog log;
    a().pushBinary(sid_, R"({"method":"CloseconnCallback","body":{"did":"dev-1"}})");
    settle(log, "marker-1");
    EXPECT_NE(device_->getConnectStatus(), AbnormalDisconnect);
    a().pushCloseConn(sid_, "dev-1");
    ASSERT_TRUE(cloudtest::waitUntil([&] { return device_->getConnectStatus() == AbnormalDisconnect; }));
    // Two notices naming dev-1 were pushed but one line is expected, so the nested form is not
    // even logged as a close.
    EXPECT_EQ(log.count("recv dev-1 close conn msg", Logger::Info), 1);
    // Nothing goes back to the agent for a close notice.
    for (const auto& m : a().wsMessages())
        EXPECT_NE(parsed(m.data).value("method").toString(), "CloseconnCallback");
}

TEST_F(DispatchTest, IotCommandOfKindZeroIsAnsweredWithinTwoSecondsForAnyDevice) {
    // The largest callid must come back exact, which a double cannot hold.
    const std::pair<const char*, uint64_t> rows[] = {{"dev-1", 4242}, {"unknown-device", 18446744073709551615ull}};
    for (const auto& [did, callid] : rows) {
        SCOPED_TRACE(did);
        // Clearing makes index 0 the command of the current row.
        a().clearRecords();
        ASSERT_EQ(a().pushIotCommand(sid_, callid, std::string(R"({"t":0,"did":")") + did + R"(","cmds":[]})"), 1);
        ASSERT_TRUE(cloudtest::waitUntil([&] { return a().iotCommands().size() == 1 && a().iotCommands()[0].finished; }));
        const auto rec = a().iotCommands()[0];
        EXPECT_TRUE(rec.answered);
        EXPECT_LT(rec.answeredAt - rec.sentAt, std::chrono::seconds(2));
    }
}

// The answer is compared as raw text, not as parsed JSON. Member order, the unknown "extra" and
// the callid, 2^64 - 1, must all survive; only the session id is replaced. Parsing and rewriting
// the message could change any of these.
TEST_F(DispatchTest, AnswerIsTheCommandUnderOurSessionId) {
    const std::string message =
        R"({"session_id":"the-agent-wrote-this","method":"ConnQeiotCmdCB","callid":18446744073709551615,)"
        R"("extra":[1,{"x":null}],"body":{"t":0,"did":"dev-1","sdid":"s","sdid_bitmap":3,"class_code":7,)"
        R"("cmds":[{"cid":1,"pint":2,"pfloat":1.5,"pstr":"p","pbs":""}],"seq":9,"timestamp":123,"ans":0}})";
    a().pushBinary(sid_, message);
    // The "extra" array marks the answer among the client's other messages, such as the one sent
    // when the session opened.
    ASSERT_TRUE(cloudtest::waitUntil([&] {
        for (const auto& m : a().wsMessages())
            if (parsed(m.data).value("extra").isArray()) return true;
        return false;
    }));
    std::string answer;
    for (const auto& m : a().wsMessages())
        if (parsed(m.data).value("extra").isArray()) answer = m.data;
    std::string expected = message;
    // 20 is the length of "the-agent-wrote-this"; the two must change together.
    expected.replace(expected.find("the-agent-wrote-this"), 20, sid_);
    EXPECT_EQ(answer, expected);
}

// Command 6 acts as a fence. It is pushed second, so once its answer is in, command 5 has been
// handled too, and finding no answer to it is a result rather than a matter of timing.
TEST_F(DispatchTest, IotCommandOfKindOneGetsNoAnswer) {
    a().pushIotCommand(sid_, 5, R"({"t":1,"did":"dev-1","cmds":[]})");
    a().pushIotCommand(sid_, 6, R"({"t":0,"did":"dev-1","cmds":[]})");
    ASSERT_TRUE(cloudtest::waitUntil([&] { return answers(6).size() == 1; }));
    EXPECT_TRUE(answers(5).empty());
}

TEST_F(DispatchTest, IotCommandEntriesReachTheDeviceInOrder) {
    cloudtest::CloudLog log;
    // A playback description, a live one, an unknown command and the end:
    // the end finds the playback just described and started.
    const std::string vod = pbs(R"({"Cmd":16777269,"Param":"{\"Channel\":0,\"FileID\":4,\"VideoEnable\":1,)"
                                R"(\"AudioEnable\":0}"})");
    const std::string live = pbs(R"({"Cmd":16777268,"Param":"{\"Channel\":0,\"Video\":{\"Encoder\":\"H.265\",)"
                                 R"(\"Width\":8,\"Height\":8,\"FramerateNum\":5,\"FramerateDen\":1},)"
                                 R"(\"AudioEnable\":0}"})");
    const std::string end = pbs(R"({"Cmd":16777272})");
    const std::string other = pbs(R"({"Cmd":5,"Param":"x"})");
    // Playback is switched on before the command is pushed, so that the end entry finds a started
    // stream.
    device_->setVodStreamEnabled(0, true);
    a().pushIotCommand(sid_, 7,
                       R"({"t":1,"did":"dev-1","cmds":[{"pbs":")" + vod + R"("},{"pbs":")" + live + R"("},{"pbs":")" +
                           other + R"("},{"pbs":")" + end + R"("}]})");
    settle(log, "marker-2");
    VodSdp sdp;
    ASSERT_EQ(device_->getVodSdp(0, sdp), 0);
    EXPECT_EQ(sdp.fileId, 4);
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    ASSERT_EQ(device_->getLiveCodecInfo(0, 0, video, audio), Success);
    EXPECT_EQ(video.codec, WyvCodecH265);
    // No media frame is pushed in this test, so the single queued item comes from the end command.
    EXPECT_EQ(device_->getVodAVQueue(0)->size(), 1);
    device_->setVodStreamEnabled(0, false);
    device_->resetVodAVQueue(0);
    // One line per entry, four in all: the unknown command is read like the others and does not
    // stop the end entry behind it.
    EXPECT_EQ(log.count("(qorvsdk) pbs:  ", Logger::Debug), 4);
}

// Routing is observed through the log. With no codec described, a frame that reaches a stream is
// dropped with a line naming that stream, so the first frame shows up as live, source 2 as
// playback and source 3 nowhere.
TEST_F(DispatchTest, AudioVideoFramesByDeviceAndSource) {
    cloudtest::CloudLog log;
    auto frames = fake_agent::h264Records("dev-1", 0, 3);
    ASSERT_EQ(frames.size(), 3u);
    frames[1].source = 2;
    frames[2].source = 3;
    for (const auto& f : frames) a().pushAudioVideo(sid_, f);
    auto stranger = fake_agent::g711Records("no-such-device", 0, 1);
    ASSERT_EQ(stranger.size(), 1u);
    a().pushAudioVideo(sid_, stranger[0]);
    settle(log, "marker-3");
    // Neither stream is described yet: one line for each, no frame queued.
    EXPECT_EQ(log.count("dev-1 --> live video frames of ch 0 dropped: no usable codec (0)"), 1);
    EXPECT_EQ(log.count("dev-1 --> playback video frames of ch 0 dropped: no usable codec (0)"), 1);
    EXPECT_EQ(log.count("no-such-device dev is null", Logger::Warning), 1);
    // source 3: no line at all.
    EXPECT_EQ(log.tagged("(qorvdvcip)").size(), 2);
    EXPECT_EQ(log.tagged("(qorvsdk)").size(), 2);  // the stranger and the marker
}

// Each row is pushed over the same session and then fenced with a marker. Many rows name dev-1, so
// input that was wrongly accepted would reach a registered device.
TEST_F(DispatchTest, BadInputIsDroppedWithAtMostOneLineAndTheSocketStaysUp) {
    const std::string notJson = pbs("not json");
    struct Row {
        const char* name;
        std::string message;
        bool text = false;
    };
    const std::vector<Row> rows = {
        {"not json", "\x01\x02 garbage"},
        {"array", "[1,2,3]"},
        {"no method", R"({"did":"dev-1"})"},
        {"method not text", R"({"method":7,"did":"dev-1"})"},
        {"other method", R"({"method":"Ping","result":0})"},
        {"a/v without body", R"({"method":"AudioVideoCallback"})"},
        {"a/v body not object", R"({"method":"AudioVideoCallback","body":"dev-1"})"},
        {"a/v source as text", R"({"method":"AudioVideoCallback","body":{"did":"dev-1","source":"0"}})"},
        {"a/v huge source", R"({"method":"AudioVideoCallback","body":{"did":"dev-1","source":1e300}})"},
        {"iot without body", R"({"method":"ConnQeiotCmdCB","callid":1})"},
        {"iot cmds not list", R"({"method":"ConnQeiotCmdCB","body":{"t":1,"did":"dev-1","cmds":{"pbs":"e30="}}})"},
        {"iot pbs not base64", R"({"method":"ConnQeiotCmdCB","body":{"t":1,"did":"dev-1","cmds":[{"pbs":"*!*"}]}})"},
        {"iot pbs not json",
         R"({"method":"ConnQeiotCmdCB","body":{"t":1,"did":"dev-1","cmds":[{"pbs":")" + notJson + R"("},3,"x",{}]}})"},
        {"iot unknown device", R"({"method":"ConnQeiotCmdCB","body":{"t":1,"did":"nobody","cmds":[]}})"},
        {"close without did", R"({"method":"CloseconnCallback"})"},
        {"huge garbage", std::string(4 << 20, '{')},
        {"text frame", R"({"method":"CloseconnCallback","did":"dev-1"})", true},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cloudtest::CloudLog log;
        if (row.text) a().pushText(sid_, row.message);
        else a().pushBinary(sid_, row.message);
        // The counter gives every row a marker of its own, from bad-marker-1 upwards.
        settle(log, QString("bad-marker-%1").arg(++i));
        // The prefix "(qorv" matches both the SDK's and the device's tags. The limit is 2 because
        // the marker always adds one line, which leaves at most one for the bad input.
        EXPECT_LE(log.tagged("(qorv").size(), 2) << log.tagged("(qorv").join(" | ").toStdString();
    }
    // A huge frame for a known device reaches it once.
    cloudtest::CloudLog log;
    fake_agent::AvRecord huge;
    huge.did = "dev-1";
    // 8 << 20 is 8 MiB of payload. The single drop line below shows that it was dispatched as one
    // frame and not in pieces.
    huge.payload.assign(8 << 20, '\x42');
    a().pushAudioVideo(sid_, huge);
    settle(log, "bad-marker-huge");
    EXPECT_EQ(log.count("dev-1 --> live video frames of ch 0 dropped"), 1);

    // The text-frame row holds a well-formed close notice for dev-1, so this also proves that text
    // frames are not dispatched.
    EXPECT_NE(device_->getConnectStatus(), AbnormalDisconnect);
    EXPECT_EQ(a().webSocketCount(), 1);
    // The same notice as a binary message still works, which shows that dispatch survived all the
    // rows above.
    a().pushCloseConn(sid_, "dev-1");
    EXPECT_TRUE(cloudtest::waitUntil([&] { return device_->getConnectStatus() == AbnormalDisconnect; }));
}

// Only cloud devices follow the socket: the stub is registered as well but must keep its status.
// The second device is registered twice, and the loss is still logged once.
TEST_F(DispatchTest, LostWebSocketMarksEveryCloudDeviceOnce) {
    auto second = cloudDevice("dev-2");
    auto stub = QSharedPointer<StubDevice>::create(1, 1, false);
    stub->setConnectStatus(ConnectSucceed);
    // All three start as connected, so a later AbnormalDisconnect can only come from the lost
    // socket.
    device_->setConnectStatus(ConnectSucceed);
    second->setConnectStatus(ConnectSucceed);
    sdk()->markDevicePointer(second);
    sdk()->markDevicePointer(second);
    sdk()->markDevicePointer(stub);
    // The spy has to exist before the socket is dropped, or the signal could be missed.
    QSignalSpy lost(sdk(), &QorvNetSDK::sig_wsDisconnected);
    cloudtest::CloudLog log;
    ASSERT_EQ(a().dropWebSocket(sid_), 1);
    ASSERT_TRUE(cloudtest::waitUntil([&] {
        return device_->getConnectStatus() == AbnormalDisconnect && second->getConnectStatus() == AbnormalDisconnect;
    }));
    EXPECT_EQ(stub->getConnectStatus(), ConnectSucceed);
    EXPECT_EQ(log.count("ws disconnected --> update devices connect status...", Logger::Error), 1);
    // The flags stay until the owner closes.
    EXPECT_TRUE(sdk()->isReady());
    // After closeWS a new session opens normally. Closing that one on purpose must not count as a
    // loss, which is why the signal total is read only after this second close.
    sdk()->closeWS();
    ASSERT_EQ(sdk()->openWS(), 0);
    sdk()->closeWS();
    ASSERT_TRUE(cloudtest::waitUntil([&] { return a().webSocketCount() == 0; }));
    QCoreApplication::processEvents();
    // One signal for the drop and none for either closeWS; the events processed just before give a
    // late signal its chance to be counted.
    EXPECT_EQ(lost.count(), 1);
    // TearDown unregisters device_ only, so these two have to leave the shared registry here.
    sdk()->unmarkDevicePointer(second);
    sdk()->unmarkDevicePointer(stub);
}

}  // namespace
