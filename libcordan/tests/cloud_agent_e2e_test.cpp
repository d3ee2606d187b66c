// The cloud live view end to end: QorvNetSDK and a cloud WyvNetDevice
// against the built agent as a child process, which reaches a camera of the
// qerpc peer's camera mode the UPnP way the fake directory names. The
// program runs in a network namespace of its own.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "cloud/agentrig.h"
#include "cloud/cloudtest.h"
#include "core_base/wyvavpacket.h"
#include "core_base/wyvframeheader.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_facade/wyvnetdevice.h"
#include "fake_agent.h"
#include "fake_media/media_check.h"
#include "fake_media/media_source.h"
#include "peer_proto.h"
#include "testnet.h"

namespace {

using namespace std::chrono_literals;
using cloudtest::AgentRig;

class NamespaceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { testnet::isolate(&cloudtest::namespaceProblem()); }
};
const auto* const g_namespace = ::testing::AddGlobalTestEnvironment(new NamespaceEnvironment);

constexpr uint64_t kVideoPlay = 2610, kAudioPlay = 2614, kTalkbackPlay = 2616, kPtzCtrl = 2664, kExecIot = 2780;
constexpr int kCmdLiveSdp = 16777268;
constexpr uint8_t kFormatH264 = 1, kFormatG711U = 21;

struct ReadFrame {
    WyvFrameHeader header;
    QByteArray data;
};

// One HTTP POST to the agent, as the client's helper would send it, with
// the token header unless `token` is empty; the status and the body.
struct RawReply {
    int status = 0;
    QByteArray body;
};
RawReply postRaw(uint16_t port, const QString& route, const QByteArray& body, const QByteArray& token) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/v3/useragent/%2").arg(port).arg(route)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty()) req.setRawHeader("X-Pellwin-Token", token);
    QNetworkReply* reply = nam.post(req, body);
    cloudtest::waitUntil([&] { return reply->isFinished(); }, 30000);
    RawReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}

size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

std::string base64(const std::string& text) {
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// The camera's live description as it sends it, an IoT command of kind 0.
std::string liveDescription(const std::string& did) {
    const std::string param =
        R"({\"Channel\":0,\"Video\":{\"Encoder\":\"H.264\",\"Width\":320,\"Height\":240,\"FramerateNum\":25,)"
        R"(\"FramerateDen\":1},\"AudioEnable\":1,\"Audio\":{\"Encoder\":\"G711U\",\"SampleRate\":8000,)"
        R"(\"BitWidth\":16,\"ChannelCount\":1}})";
    const std::string pbs = base64(R"({"Cmd":)" + std::to_string(kCmdLiveSdp) + R"(,"Param":")" + param + R"("})");
    return R"({"iot_cmds":{"t":0,"did":")" + did + R"(","cmds":[{"cid":1,"pbs":")" + pbs + R"("}]}})";
}

class CloudAgentE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cloudtest::namespaceProblem().empty())
            GTEST_SKIP() << "no network namespace: " << cloudtest::namespaceProblem();
        rig_ = std::make_unique<AgentRig>();
        ASSERT_EQ(rig_->startError(), "");
    }
    void TearDown() override { rig_.reset(); }

    QorvNetSDK* sdk() { return QorvNetSDK::Instance(); }

    // IoT commands the agent sent the camera whose JSON holds `text`.
    size_t iotCommandsWith(const std::string& text) {
        size_t n = 0;
        for (const auto& f : rig_->cameraRequests(kExecIot)) n += f.json.find(text) != std::string::npos;
        return n;
    }
    // Talk-back packets the camera got, in order.
    std::vector<qerpc_peer::Bytes> talkPackets() {
        std::vector<qerpc_peer::Bytes> out;
        for (const auto& f : rig_->camera().Frames())
            if (f.frame.av && f.frame.av->format == kFormatG711U) out.push_back(f.frame.payload);
        return out;
    }

    std::unique_ptr<AgentRig> rig_;
};

TEST_F(CloudAgentE2E, LiveViewThroughTheAgentFromACameraReachedByUpnp) {
    ASSERT_EQ(rig_->createSession(), 0) << rig_->agentLog();
    const QString sid = sdk()->getSessionID();
    EXPECT_EQ(sid.size(), 36);
    ASSERT_EQ(sdk()->openWS(), 0) << rig_->agentLog();
    ASSERT_EQ(sdk()->bindSession(), 0) << rig_->agentLog();
    ASSERT_TRUE(cloudtest::waitUntil([&] { return sdk()->isReady(); }, 30000));

    WyvNetDevice device(ProtoQorv, 1, 1);
    QorvDeviceParam param;
    param.did = QString::fromLatin1(AgentRig::kDid);
    device.setParam(param);

    ASSERT_EQ(device.connect(20, 0), Success) << rig_->agentLog();
    // The way to the camera came from the directory, asked for this device.
    const auto asked = qerpc_peer::Requests<GetConnServersByUser::Req>(rig_->directoryFrames(),
                                                                       fake_glbs::kConnServersByUser);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().uid(), AgentRig::kUserId);
    ASSERT_EQ(asked.back().dids_size(), 1);
    EXPECT_EQ(asked.back().dids(0), AgentRig::kDid);
    const auto auths = rig_->camera().LanAuths();
    ASSERT_EQ(auths.size(), 1u);
    EXPECT_EQ(auths[0].user, AgentRig::kDid);
    EXPECT_TRUE(auths[0].proofValid);

    // The camera describes its live stream; the client answers within the
    // agent's 2 s and the device knows the codecs.
    auto described = rig_->camera().Request(kExecIot, liveDescription(AgentRig::kDid));
    ASSERT_TRUE(described.ok());
    std::optional<qerpc_peer::CameraFrame> answer;
    cloudtest::waitUntil([&] { return (answer = rig_->camera().WaitAnswer(described.value(), 0ms)).has_value(); },
                         2000);
    ASSERT_TRUE(answer.has_value()) << "no answer to the live description within 2 s\n" << rig_->agentLog();
    EXPECT_EQ(answer->frame.code, 0u);
    auto impl = qSharedPointerDynamicCast<QorvDeviceImpl>(device.device());
    ASSERT_NE(impl, nullptr);
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    ASSERT_TRUE(cloudtest::waitUntil([&] { return impl->getLiveCodecInfo(0, 0, video, audio) == Success; }, 2000));
    EXPECT_EQ(video.codec, WyvCodecH264);

    ASSERT_EQ(device.enableMediaTransmit(0, 0, true), Success);
    EXPECT_TRUE(rig_->waitCameraRequests(kVideoPlay, 1, 10s));
    EXPECT_TRUE(rig_->waitCameraRequests(kAudioPlay, 1, 10s));

    // 100 pictures and one audio frame after every second picture.
    fake_media::VideoSettings vs;
    const auto pictures = fake_media::makeQuadrantFrames(vs, 100);
    ASSERT_EQ(pictures.size(), 100u);
    const auto sounds = fake_media::makeG711Frames(50);
    std::thread camera([&] {
        for (size_t i = 0; i < pictures.size(); ++i) {
            qerpc_peer::AvOut f;
            f.format = kFormatH264;
            f.keyFrame = i % 25 == 0;
            f.seq = i + 1;
            f.timestamp = 1700000000000ull + 40 * i;
            f.payload = pictures[i];
            rig_->camera().SendAV(f);
            if (i % 2 == 1) {
                qerpc_peer::AvOut a;
                a.format = kFormatG711U;
                a.seq = i / 2 + 1;
                a.timestamp = f.timestamp;
                a.payload = sounds[i / 2];
                rig_->camera().SendAV(a);
            }
            // A camera's own pace, 25 pictures a second.
            std::this_thread::sleep_for(40ms);
        }
    });
    std::vector<ReadFrame> got;
    auto readAll = [&] {
        AVPacket* packet = nullptr;
        while (device.readLiveFrame(0, 0, packet, 0) == Success && packet) {
            ReadFrame f;
            if (packet->size >= static_cast<int>(WyvFrameHeaderSize)) {
                std::memcpy(&f.header, packet->data, sizeof f.header);
                f.data = QByteArray(reinterpret_cast<const char*>(packet->data) + WyvFrameHeaderSize,
                                    static_cast<int>(f.header.length));
            }
            got.push_back(f);
            wyvav_packet_free(&packet);
            packet = nullptr;
        }
    };
    auto counts = [&] {
        size_t videos = 0;
        for (const auto& f : got) videos += f.header.kind != WyvMediaKindAudio;
        return std::make_pair(videos, got.size() - videos);
    };
    // Everything sent read back, or what came within the time.
    cloudtest::waitUntil([&] {
        readAll();
        return counts() == std::make_pair(pictures.size(), sounds.size());
    }, 60000);
    camera.join();
    readAll();
    std::printf("read back %zu of %zu pictures and %zu of %zu audio frames\n", counts().first, pictures.size(),
                counts().second, sounds.size());

    std::vector<qerpc_peer::Bytes> videoIn, audioIn;
    for (const auto& f : got) {
        qerpc_peer::Bytes b(f.data.begin(), f.data.end());
        if (f.header.kind == WyvMediaKindAudio) audioIn.push_back(b);
        else {
            if (videoIn.empty()) {
                EXPECT_EQ(f.header.kind, 0u) << "first a key frame";
            }
            EXPECT_EQ(f.header.field16, 320);
            EXPECT_EQ(f.header.field20, 240);
            videoIn.push_back(b);
        }
    }
    EXPECT_GE(videoIn.size(), 95u);
    // In order and byte-equal: each picture is the next sent one or a later one.
    size_t at = 0;
    for (const auto& b : videoIn) {
        while (at < pictures.size() && pictures[at] != b) ++at;
        ASSERT_LT(at, pictures.size()) << "a picture out of order or changed";
        ++at;
    }
    if (!videoIn.empty()) {
        EXPECT_TRUE(fake_media::isH264KeyFrame(videoIn.front()));
        EXPECT_EQ(fake_media::decodeH264Pictures(videoIn), static_cast<int>(videoIn.size()));
    }
    EXPECT_GE(audioIn.size(), 45u);
    at = 0;
    for (const auto& b : audioIn) {
        while (at < sounds.size() && sounds[at] != b) ++at;
        ASSERT_LT(at, sounds.size()) << "an audio frame out of order or changed";
        ++at;
        EXPECT_EQ(fake_media::decodeG711(b, fake_media::G711Law::MuLaw).size(), b.size());
    }

    // The client's keep-alive: a Ping every 2 s in the agent's log while the
    // frames ran (over 4 s).
    EXPECT_GE(QString::fromStdString(rig_->agentLog()).count(QStringLiteral("Ping OK.")), 2);

    // A key frame asked for: the IoT command 590 at the camera.
    ASSERT_EQ(device.requestVideoIFrame(0, 0), Success);
    EXPECT_TRUE(cloudtest::waitUntil([&] { return iotCommandsWith(R"("cid":590)") == 1; }, 10000));

    ASSERT_EQ(device.ptzControl(PtzUp, 3, 0, 0), Success);
    ASSERT_TRUE(rig_->waitCameraRequests(kPtzCtrl, 1, 10s));
    EXPECT_NE(rig_->cameraRequests(kPtzCtrl)[0].json.find(R"("func_code":11)"), std::string::npos)
        << "up is function 11: " << rig_->cameraRequests(kPtzCtrl)[0].json;

    // Talk: the start at the camera, then three packets as they were given.
    ASSERT_EQ(device.startTalk(0), Success);
    EXPECT_TRUE(rig_->waitCameraRequests(kTalkbackPlay, 1, 10s));
    const auto talk = fake_media::makeG711Frames(3);
    for (const auto& t : talk) {
        std::vector<char> bytes(t.begin(), t.end());
        ASSERT_EQ(device.sendTalkData(bytes.data(), static_cast<int>(bytes.size()), 0), Success);
    }
    EXPECT_TRUE(cloudtest::waitUntil([&] { return talkPackets().size() >= talk.size(); }, 10000));
    EXPECT_EQ(talkPackets(), talk);

    // The link to the camera goes with the device's disconnect.
    device.disconnect();
    EXPECT_TRUE(rig_->camera().Peer().WaitLive(0, 10s)) << "the camera's link stays open";

    // Connected again, the socket's close tears the whole session down.
    ASSERT_EQ(device.connect(20, 0), Success);
    EXPECT_TRUE(rig_->camera().Peer().WaitLive(1, 10s));
    sdk()->closeWS();
    const QByteArray oldSession = R"({"session_id":")" + sid.toLatin1() + R"("})";
    int result = -1;
    EXPECT_TRUE(cloudtest::waitUntil([&] {
        const RawReply r = postRaw(rig_->agentPort(), QStringLiteral("avqueueclear"), oldSession,
                                   QByteArray::fromStdString(rig_->token()));
        result = QorvReply::parseObject(r.body).value(QStringLiteral("result")).toInt();
        return result == 120;
    }, 20000)) << "the old session still answers with " << result;
    EXPECT_TRUE(rig_->camera().Peer().WaitLive(0, 20s)) << "the session's camera link stays open";

    rig_->agent().Signal(SIGTERM);
    EXPECT_EQ(rig_->agent().Wait(), 0);
    const std::string log = rig_->agentLog() + rig_->agent().Output();
    for (const std::string& secret : {std::string(AgentRig::kPassHash), rig_->clientSecret(), rig_->token()})
        EXPECT_EQ(log.find(secret), std::string::npos) << "a secret in the agent's log";
    // The login's secrets show up by name only, their values redacted.
    for (const char* key : {"client_seckey", "pass"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(count(log, "\"" + std::string(key) + "\":"), 0u) << "a secret as a JSON member";
        EXPECT_EQ(count(log, " " + std::string(key) + ": \\\""),
                  count(log, " " + std::string(key) + ": \\\"[redacted]\\\""));
    }
}

TEST_F(CloudAgentE2E, ARequestWithoutTheTokenIsRefusedWithTheEnvelope) {
    const RawReply r = postRaw(rig_->agentPort(), QStringLiteral("createsession"), "{}", {});
    EXPECT_EQ(r.status, 401);
    const QVariantMap reply = QorvReply::parseObject(r.body);
    EXPECT_EQ(reply.value(QStringLiteral("result")).toInt(), 201);
    EXPECT_EQ(reply.value(QStringLiteral("errorMsg")).toString(), QStringLiteral("token check failed"));
    const RawReply wrong = postRaw(rig_->agentPort(), QStringLiteral("createsession"), "{}", "not-the-token");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(QorvReply::parseObject(wrong.body), reply);

    // The client reads it as it reads the fake agent's refusal.
    fake_agent::FakeAgent fake(fake_agent::FakeAgent::Config{"127.0.0.1", 0, rig_->token()});
    ASSERT_TRUE(fake.start());
    const RawReply fakes = postRaw(static_cast<uint16_t>(fake.port()), QStringLiteral("createsession"), "{}", {});
    EXPECT_EQ(fakes.status, r.status);
    EXPECT_EQ(QorvReply::parseObject(fakes.body), reply);
}

}  // namespace
