// Cloud recordings played back over a session's WebSocket: requests over a
// real qerpc connection on 127.0.0.1, containers made by the writer from
// generated H.264 and AAC, the client end of a real WebSocket reading what
// was sent, and the pauses recorded instead of waited out.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/global/wsutil.h"
#include "common/global/wswriter.h"
#include "controller/apicontroller.h"
#include "controller/cloudplay.h"
#include "cloud_container.h"
#include "controller_server.h"
#include "support/api_qerpc_fixture.h"
#include "support/log_capture.h"
#include "support/session_tables.h"
#include "support/websocket_pair.h"
#include "testsupport/wait.h"

namespace pellwin::controller {
namespace {

using namespace std::chrono_literals;
using testsupport::CloudFrame;
using testsupport::Container;
using testsupport::kStart;
const std::string kKey(32, 'k');

struct Sent {
    std::string method;
    int64_t channel = 0, seq = 0, timestamp = 0, source = 0, fileID = 0, format = 0;
    std::string payload;
};

Sent Parse(const std::string& text) {
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    Sent s;
    if (!d.IsObject() || !d.HasMember("method")) return s;
    s.method = d["method"].GetString();
    if (s.method != "AudioVideoCallback") return s;
    const auto& b = d["body"];
    s.channel = b["av_channel"].GetInt64();
    s.seq = b["av_seq"].GetInt64();
    s.timestamp = b["timestamp"].GetInt64();
    s.source = b["source"].GetInt64();
    s.fileID = b["file_id"].GetInt64();
    s.format = b["av_format"].GetInt64();
    s.payload = b["payload"].GetString();
    return s;
}

struct CloudPlay : ControllerServer {
    global::SessionInfoPtr session;
    std::unique_ptr<testsupport::WebSocketPair> pair;
    std::shared_ptr<global::QueuedWebsocket> ws;
    std::mutex mu;
    std::vector<int64_t> pauses;
    uint64_t endedBefore = 0;
    uint64_t accepted = 0;
    size_t seen = 0;  // messages already handed out, markers included

    void SetUp() override {
        ControllerServer::SetUp();
        if (HasFatalFailure()) return;
        endedBefore = CloudPlaysEnded();
        session = testsupport::AddSession("cp-user", "cp-s1");
        testsupport::AddConn(session, "cam-c");
        pair = std::make_unique<testsupport::WebSocketPair>();
        ws = global::QueuedWebsocket::Make(pair->TakeServerSocket(), {});
        pair->RunIo();
        session->SetWebsocketConn(ws);
        SetCloudPlaySleep([this](int64_t ms) {
            std::lock_guard<std::mutex> g(mu);
            pauses.push_back(ms);
        });
    }
    void TearDown() override {
        WaitPlaysEnded();
        SetCloudPlaySleep({});
        if (session) session->SetWebsocketConn(nullptr);
        ws.reset();
        pair.reset();
        global::ConnectionCache.Remove(global::ConnKey("cp-user", "cam-c"));
        global::SessionCache.Remove("cp-s1");
        ControllerServer::TearDown();
    }

    uint64_t Play(const std::string& payload, const std::string& did = "cam-c", const std::string& key = "",
                  int32_t format = 1, int64_t fileID = 77) {
        PlayCloudFile::Req req;
        req.set_session_id("cp-s1");
        req.set_did(did);
        req.set_file_id(fileID);
        req.set_payload(payload);
        req.set_dec_key(key);
        req.set_paly_format(format);
        auto r = PlayCloudFile::Module::Call(*client, PlayCloudFile::kCmdID, pellwin::Context::Background(), req);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
        if (!r.ok() || !r.value().packet) return ~uint64_t(0);
        if (r.value().packet->Code == 0) ++accepted;
        return r.value().packet->Code;
    }
    // The answer comes before the playback's task starts: wait for every
    // accepted one to end.
    void WaitPlaysEnded() {
        EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return CloudPlaysEnded() - endedBefore >= accepted; }, 30000));
    }

    // What the client got since the last call, once the playbacks are over and a marker
    // sent after them on the same ordered path has arrived.
    std::vector<std::string> Received() {
        WaitPlaysEnded();
        EXPECT_TRUE(
            global::WebsocketWriteMsg("marker", ws, {{"method", std::string("marker")}}, session->WebsocketLock).ok());
        std::vector<std::string> all;
        EXPECT_TRUE(ostrel::testsupport::waitUntil(
            [&] {
                all = pair->Messages();
                return all.size() > seen && all.back().find("\"marker\"") != std::string::npos;
            },
            30000));
        std::vector<std::string> out;
        for (size_t i = seen; i + 1 < all.size(); ++i) out.push_back(all[i]);
        seen = all.size();
        return out;
    }
};

TEST_F(CloudPlay, TwoChannelsArriveInFileOrderWithTheirOwnCounts) {
    const std::vector<CloudFrame> frames = {{1, 0, 0}, {0, 0, 10}, {1, 1, 0}, {1, 0, 40}, {0, 1, 15},
                                       {1, 1, 40}, {1, 0, 80}, {0, 0, 90}, {1, 1, 100}};
    ASSERT_EQ(Play(Container(frames, kKey), "cam-c", kKey), 0u);
    const auto got = Received();
    ASSERT_EQ(got.size(), frames.size() + 1);

    rapidjson::Document format;
    format.Parse(got[0].c_str());
    ASSERT_TRUE(format.IsObject());
    EXPECT_STREQ(format["method"].GetString(), "CloudFileFormatCB");
    const auto& fb = format["body"];
    EXPECT_EQ(fb["file_id"].GetInt64(), 77);
    EXPECT_EQ(fb["start_timems"].GetInt64(), kStart);
    EXPECT_EQ(fb["video_format"].GetInt(), 1);
    EXPECT_EQ(fb["audio_format"].GetInt(), 21);
    EXPECT_EQ(fb["audio_rate"].GetInt(), 1);
    EXPECT_EQ(fb["audio_bit"].GetInt(), 16);
    EXPECT_EQ(fb["audio_track"].GetInt(), 1);

    // Per channel: the file's frames in their order, counted from 1.
    std::map<int64_t, std::vector<Sent>> byChannel;
    for (size_t i = 1; i < got.size(); ++i) {
        Sent s = Parse(got[i]);
        ASSERT_EQ(s.method, "AudioVideoCallback") << got[i];
        byChannel[s.channel].push_back(s);
    }
    std::map<int64_t, std::vector<CloudFrame>> want;
    for (const auto& f : frames) want[f.channel].push_back(f);
    ASSERT_EQ(byChannel.size(), 2u);
    for (const auto& [ch, list] : want) {
        const auto& sent = byChannel[ch];
        ASSERT_EQ(sent.size(), list.size()) << "channel " << ch;
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE("channel " + std::to_string(ch) + " frame " + std::to_string(i));
            EXPECT_EQ(sent[i].seq, static_cast<int64_t>(i + 1));
            EXPECT_EQ(sent[i].timestamp, kStart + list[i].timems);
            EXPECT_EQ(sent[i].source, 3);
            EXPECT_EQ(sent[i].fileID, 77);
            EXPECT_EQ(sent[i].format, list[i].av == 1 ? 1 : 21);
            EXPECT_FALSE(sent[i].payload.empty());
        }
    }
    // A first video time of 0 leaves pacing off until the next video frame:
    // channel 0 (0, 40, 80) waits 40 once, channel 1 (0, 40, 100) waits 60;
    // the order between channels is free.
    std::lock_guard<std::mutex> g(mu);
    std::multiset<int64_t> gaps(pauses.begin(), pauses.end());
    EXPECT_EQ(gaps, (std::multiset<int64_t>{40, 60}));
}

TEST_F(CloudPlay, VideoTimesSteppingBackPlayOnAtOnce) {
    const std::vector<CloudFrame> frames = {{1, 0, 100}, {1, 0, 140}, {1, 0, 20}, {1, 0, 60}};
    ASSERT_EQ(Play(Container(frames)), 0u);
    EXPECT_EQ(Received().size(), frames.size() + 1);
    std::lock_guard<std::mutex> g(mu);
    // The step back costs no pause and becomes the reference.
    EXPECT_EQ(pauses, (std::vector<int64_t>{40, 40}));
}

TEST_F(CloudPlay, NothingIsSentForBadFilesOrWithoutADeviceConnection) {
    const std::string good = Container({{1, 0, 0}, {1, 0, 40}});
    struct Case {
        const char* name;
        std::string payload, did, key;
        const char* line;
    } cases[] = {
        {"shorter than a header", std::string(17, '\x03'), "cam-c", "", "qorv.GetAVFormat()"},
        {"no connection of the user to that did", good, "cam-other", "", "did cloud file pares ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Play(c.payload, c.did, c.key), 0u);
        EXPECT_TRUE(logs.WaitFor(c.line, 30s));
        EXPECT_TRUE(Received().empty());
    }
    std::lock_guard<std::mutex> g(mu);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(CloudPlay, AnUnknownSessionIsRefusedAndNothingPlays) {
    PlayCloudFile::Req req;
    req.set_session_id("cp-none");
    req.set_did("cam-c");
    req.set_payload(Container({{1, 0, 0}}));
    req.set_paly_format(1);
    auto r = PlayCloudFile::Module::Call(*client, PlayCloudFile::kCmdID, pellwin::Context::Background(), req);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r.value().packet);
    EXPECT_EQ(r.value().packet->Code, 120u);
    EXPECT_TRUE(Received().empty());
}

// Two playbacks on one session share its WebSocket: each keeps its own
// counts, and no frame is lost or torn on the way.
TEST_F(CloudPlay, TwoPlaybacksOnOneSessionKeepTheirOwnCounts) {
    const std::vector<CloudFrame> frames = {{1, 0, 0}, {1, 1, 0}, {0, 0, 5}, {1, 0, 40}, {1, 1, 40}, {1, 0, 80}};
    const std::string payload = Container(frames);
    ASSERT_EQ(Play(payload, "cam-c", "", 1, 501), 0u);
    ASSERT_EQ(Play(payload, "cam-c", "", -1, 502), 0u);  // any non-zero format plays
    const auto got = Received();
    ASSERT_EQ(got.size(), 2 * (frames.size() + 1));
    std::map<std::pair<int64_t, int64_t>, std::vector<int64_t>> seqs;  // (file, channel) -> av_seq
    int formats = 0;
    for (const auto& text : got) {
        Sent s = Parse(text);
        if (s.method == "CloudFileFormatCB") {
            ++formats;
            continue;
        }
        ASSERT_EQ(s.method, "AudioVideoCallback") << text;
        seqs[{s.fileID, s.channel}].push_back(s.seq);
    }
    EXPECT_EQ(formats, 2);
    for (int64_t file : {501, 502}) {
        EXPECT_EQ((seqs[{file, 0}]), (std::vector<int64_t>{1, 2, 3, 4})) << file;
        EXPECT_EQ((seqs[{file, 1}]), (std::vector<int64_t>{1, 2})) << file;
    }
}

TEST_F(CloudPlay, TheKeyNeverReachesTheLog) {
    ASSERT_EQ(Play(Container({{1, 0, 0}, {1, 0, 40}}, kKey), "cam-c", kKey), 0u);
    EXPECT_EQ(Received().size(), 3u);
    for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

}  // namespace
}  // namespace pellwin::controller
