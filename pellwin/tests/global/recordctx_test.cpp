// RecordCtx end to end: frames into the container, the timer or the close,
// the upload to the fake object storage (https, test CA) and the event to
// the fake cloud; the clip read back with QorvFile.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "testsupport/wait.h"
#include "baselib/common/clock.h"
#include "common/global/conf.h"
#include "common/global/recordctx.h"
#include "fake_cloud.h"
#include "fake_object_storage/object_storage.h"
#include "micro/common/clouds/oss/alioss/init.h"
#include "oss/core/settings.h"
#include "oss/storage_fixture.h"
#include "support/log_capture.h"
#include "support/test_pki.h"
#include "util/util.h"

namespace pellwin::global {
namespace {

using ostrel::testsupport::waitUntil;
using namespace std::chrono_literals;

constexpr const char* kId = "LTAIrecordtest";
constexpr const char* kSecret = "record-test-secret";
constexpr const char* kBucket = "bkt";
constexpr const char* kDid = "DID-REC-1";
constexpr const char* kLslat = "salt-1";
constexpr auto kWait = 20s;  // hang guard only

// A frame as the tests describe it. The same list is turned into packets by packetOf and compared
// with the clip by expectFrames.
struct Frame {
    bool video;
    int64_t offsetMs;  // from the first video frame
    bool key;
    Bytes payload;
};

// Byte i is seed + 7 * i, cut to 8 bits: pattern(3, 1) is 1, 8, 15. Different seeds make frames of
// equal size distinguishable when the clip is read back.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

uauser::CallAVPacket packetOf(const Frame& f, int64_t base) {
    uauser::CallAVPacket p;
    p.Did = kDid;
    // These codes match videoInfo(1) and the audio codec 101 that newRecord announces.
    p.AVFormat = f.video ? 1 : 101;
    p.AVIFrame = f.key ? 1 : 0;
    p.Timestamp = base + f.offsetMs;
    p.Payload = f.payload;
    return p;
}

uauser::VideoInfo videoInfo(int32_t format) {
    uauser::VideoInfo vi;
    vi.Format = format;
    return vi;
}

// AAC, 16 bits.
uauser::AudioInfo audioInfo(int32_t rate, int32_t tracks) {
    uauser::AudioInfo ai;
    ai.Codec = 101;
    ai.Rate = rate;
    ai.Bit = 16;
    ai.Track = tracks;
    return ai;
}

struct Clip {
    qorvcloud::Header head;
    std::vector<qorvcloud::AVPacket> frames;
};

// Header, then frames up to the index (a clip without a cover picture has
// no image list for Unpack).
Clip readClip(const std::string& data, const std::string& key = "") {
    Clip c;
    qorvcloud::QorvFile f;
    if (!key.empty()) {
        EXPECT_TRUE(f.SetAesKey(ToBytes(key)).ok());
    }
    // EXPECT and not ASSERT, since this function returns a value. A bad header therefore returns
    // an empty clip explicitly, and the caller's comparisons fail on it.
    EXPECT_TRUE(f.StreamWrite(ToBytes(data)).ok());
    auto st = f.UnpackHeader();
    EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().text());
    if (!st.ok()) return c;
    c.head = f.Head;
    for (;;) {
        qorvcloud::AVPacket av;
        if (!f.GetAVFrame(av)) break;
        if (av.T == 0) break;  // the index
        c.frames.push_back(std::move(av));
    }
    return c;
}

// Each test gets its own fake storage and fake cloud, and the process-wide settings point at them
// for its duration. A recording is built by newRecord, ended by its timer or Complete, awaited
// with WaitUploaded, and then judged by what the two fakes received.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_object_storage::Options o;
        o.accessId = kId;
        o.secret = kSecret;
        o.tls = oss::testing::StorageTls();
        ASSERT_TRUE(storage.start(o));
        oss::core::StorageSettings s;
        s.http.caFile = testsupport::Pki().caCert;
        const std::string at = "127.0.0.1:" + std::to_string(storage.port());
        // The wildcard covers names with the bucket in front, such as bkt.oss.test. Both forms
        // lead to the fake's port, while https still checks the certificate against the test CA.
        s.http.resolve = {{"oss.test", at}, {"*.oss.test", at}};
        oss::core::SetStorageSettings(s);
        ASSERT_TRUE(micro::clouds::alioss::Init("oss.test", kId, kSecret).ok());

        ASSERT_TRUE(cloud.start());
        // Taken before the changes below, so that TearDown can put the global configuration back
        // for the tests that follow.
        saved = PrivateConf;
        PrivateConf.ApiAddr = cloud.baseUrl();
        PrivateConf.CaFile = cloud.caFile();
        PrivateConf.Oss.Bucket = kBucket;
        // The leading dot matters: the bucket name is put directly in front of it, giving the host
        // bkt.oss.test seen in the event's link.
        PrivateConf.Oss.WanUrl = ".oss.test";
    }

    void TearDown() override {
        PrivateConf = saved;
        cloud.stop();
        storage.stop();
        oss::core::SetStorageSettings(oss::core::StorageSettings());
    }

    // The length sets the timer; tests that end the recording themselves pass an hour so that it
    // cannot fire. With real set, the timer waits for the first frame, otherwise it starts in
    // StartRecord. Audio is 16000 Hz mono.
    std::shared_ptr<RecordCtx> newRecord(std::chrono::milliseconds length, bool real = true) {
        auto rd = std::make_shared<RecordCtx>(std::make_shared<qorvcloud::QorvFile>());
        rd->Did = kDid;
        rd->DidLslat = kLslat;
        rd->IsReal = real;
        rd->RecordTime = length;
        rd->SetAVInfo(videoInfo(1), audioInfo(16000, 1));
        return rd;
    }

    // The two objects' keys, checked to name the same day and moment.
    struct Keys {
        // ymd is the eight-digit day folder and ms the number in the file name. Both come from the
        // media key and are compared with the picture's.
        std::string media, picture, ymd;
        int64_t ms = 0;
    };
    // Meant for a storage holding one recording: with several, the last key matched would win. The
    // patterns must match a whole key, and an object fitting neither fails the test.
    Keys uploadedKeys() {
        Keys k;
        const std::regex media(std::string(kDid) + "/0/([0-9]{8})/([0-9]+)\\.qorv");
        const std::regex picture("thum/" + std::string(kDid) + "/0/([0-9]{8})/([0-9]+)\\.jpg");
        std::string pictureYmd, pictureMs;
        for (const auto& key : storage.keys(kBucket)) {
            std::smatch m;
            if (std::regex_match(key, m, media)) {
                k.media = key;
                k.ymd = m[1];
                k.ms = std::stoll(m[2]);
            } else if (std::regex_match(key, m, picture)) {
                k.picture = key;
                pictureYmd = m[1];
                pictureMs = m[2];
            } else {
                ADD_FAILURE() << "unexpected object " << key;
            }
        }
        EXPECT_FALSE(k.media.empty());
        EXPECT_FALSE(k.picture.empty());
        EXPECT_EQ(pictureYmd, k.ymd);
        EXPECT_EQ(pictureMs, std::to_string(k.ms));
        return k;
    }

    std::vector<fake_cloud::HttpRecord> events() { return cloud.requests("ioteventput"); }

    // The media object that is not among `before`.
    std::string newMedia(const std::vector<std::string>& before) {
        // The keys of `before` are a snapshot taken before the recording; an empty list accepts
        // the first media object. Without a match the result is empty, so callers check for that
        // before they unpack.
        for (const auto& k : storage.keys(kBucket))
            if (k.find(".qorv") != std::string::npos && std::find(before.begin(), before.end(), k) == before.end())
                return storage.object(kBucket, k).value_or("");
        return "";
    }

    fake_object_storage::FakeObjectStorage storage;
    fake_cloud::FakeCloud cloud{fake_cloud::FakeCloud::Config{}};
    PrivateConfig saved;
};

const std::vector<Frame>& someFrames() {
    // The recorded part runs from 0 to 120 ms, and that 120 is the length expected in the event.
    // Audio and video are mixed so that their order is checked too.
    static const std::vector<Frame> frames = {
        {false, -20, false, pattern(30, 1)},  // before the first video frame: not recorded
        {true, 0, true, pattern(900, 2)},
        {false, 20, false, pattern(40, 3)},
        {true, 40, false, pattern(300, 4)},
        {true, 80, false, pattern(310, 5)},
        {false, 90, false, pattern(40, 6)},
        {true, 120, true, pattern(800, 7)},
    };
    return frames;
}

// The frames recorded, in order: all but audio before the first video frame.
void expectFrames(const Clip& clip, const std::vector<Frame>& sent) {
    std::vector<Frame> want;
    // Once set it stays set: audio is left out only until the first video frame, and everything
    // after that is expected.
    bool video = false;
    for (const auto& f : sent) {
        video = video || f.video;
        if (video) want.push_back(f);
    }
    // A fatal failure leaves only this helper, which is enough to keep the loop from indexing past
    // the frames that were read.
    ASSERT_EQ(clip.frames.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const auto& got = clip.frames[i];
        EXPECT_EQ(got.AV, want[i].video ? 1 : 0) << i;
        EXPECT_EQ(got.IFrame, want[i].key ? 1 : 0) << i;
        EXPECT_EQ(int64_t(got.Timems), want[i].offsetMs) << i;
        EXPECT_EQ(got.Payload, want[i].payload) << i;
    }
}

TEST_F(RecordTest, ARecordingUploadsOnItsTimerAndReportsTheSameKey) {
    testsupport::LogCapture logs;
    auto rd = newRecord(1000ms);
    rd->StartRecord();
    // The status runs from 1, started and waiting for a frame, to 2, recording against the timer,
    // and to 0 once ended.
    EXPECT_EQ(rd->GetStatus(), 1);
    ASSERT_TRUE(rd->AppendJPG(ToBytes("cover-jpeg")).ok());
    // Set back by 200 ms so that the stamps, up to base + 120, are not ahead of the clock.
    const int64_t base = common::GetTimeMs() - 200;
    for (const auto& f : someFrames()) {
        ASSERT_TRUE(rd->AppendAV(packetOf(f, base)).ok());
        EXPECT_EQ(rd->GetStatus(), 2);  // the first frame armed the timer
    }
    ASSERT_TRUE(rd->WaitUploaded(kWait));
    EXPECT_EQ(rd->GetStatus(), 0);
    // The upload being done is not taken as proof that the fake has recorded the event, so that is
    // awaited separately.
    ASSERT_TRUE(waitUntil([&] { return events().size() == 1; }, kWait));

    const Keys keys = uploadedKeys();
    const std::string media = storage.object(kBucket, keys.media).value_or("");
    EXPECT_EQ(storage.object(kBucket, keys.picture).value_or(""), "cover-jpeg");
    const Clip clip = readClip(media);
    // The clip starts at the first video frame. The audio frame 20 ms earlier armed the timer but
    // does not move the start.
    EXPECT_EQ(clip.head.StartTimems, base);
    EXPECT_EQ(clip.head.VideoFormat, 1);
    EXPECT_EQ(clip.head.AudioFormat, 101);
    EXPECT_EQ(clip.head.AudioRate, 6);
    EXPECT_EQ(clip.head.EncType, 0);
    expectFrames(clip, someFrames());

    const auto ev = events()[0];
    EXPECT_EQ(ev.method, "POST");
    EXPECT_EQ(ev.target, "/v3/mqiotpublic/ioteventput");
    EXPECT_EQ(ev.headers.at("content-type"), "application/json");
    ASSERT_TRUE(ev.json && ev.json->IsObject());
    const auto& in = *ev.json;
    // The outer keys always, in this order.
    EXPECT_EQ(ev.body.rfind("{\"did\":\"DID-REC-1\",\"slat_signkey\":", 0), 0u) << ev.body;
    // An empty sdid is still written out.
    EXPECT_NE(ev.body.find(",\"sdid\":\"\",\"cmd\":{"), std::string::npos) << ev.body;
    const std::string sign = in["slat_signkey"].GetString();
    ASSERT_EQ(sign.rfind("$L", 0), 0u);
    // The signature names its own variant: the digit after "$L" is passed back to the generator,
    // which must then give the same text for this device and salt.
    EXPECT_EQ(sign, util::GenLslatSignkey(kDid, kLslat, sign[2] - '0'));
    const auto& cmd = in["cmd"];
    ASSERT_TRUE(cmd.HasMember("timestamp"));
    EXPECT_EQ(cmd.MemberCount(), 2u) << ev.body;  // "cmds" and "timestamp" only
    ASSERT_EQ(cmd["cmds"].Size(), 1u);
    const auto& base0 = cmd["cmds"][0];
    EXPECT_EQ(base0["cid"].GetInt(), 66);
    std::vector<int64_t> pint;
    for (const auto& v : base0["pint"].GetArray()) pint.push_back(v.GetInt64());
    // The sixth value is the size of the media object, the seventh the picture's length (10 for
    // "cover-jpeg"), the eighth the clip's length in ms, and the last the moment from the object
    // key, so event and upload must agree.
    const std::vector<int64_t> wantPint = {254, 0, 0, 11, 2, int64_t(media.size()), 10, 120, keys.ms};
    EXPECT_EQ(pint, wantPint);
    ASSERT_EQ(base0["pstr"].Size(), 1u);
    EXPECT_EQ(std::string(base0["pstr"][0].GetString()), "https://bkt.oss.test/" + keys.media);

    EXPECT_TRUE(logs.Has("doPutImgToOss, body.Len: 10, objKey: " + keys.picture + ", OK.", "debug"));
    EXPECT_TRUE(logs.Has("doPutEvent, did: DID-REC-1, OK.", "debug"));
}

// 300 s asked for at 2 Mbit/s: the container's 24-bit offsets hold about
// 66 s of it. The recording ends there with a warning, and the one file the
// event reports holds every frame taken and unpacks.
TEST_F(RecordTest, AtTheContainerLimitTheRecordingEndsWithAWarningAndUploads) {
    testsupport::LogCapture logs;
    auto rd = newRecord(std::chrono::milliseconds(300 * 1000));
    rd->StartRecord();
    // 300 s back, so that even the last stamp of the loop lies in the past.
    const int64_t base = common::GetTimeMs() - 300 * 1000;
    constexpr int kFps = 25;
    // 2,000,000 bits are 250,000 bytes a second, or 10,000 for each of 25 frames. 24 bits reach
    // 16,777,216 bytes, so fewer than 1,678 such frames fit, about 67 s before the container's own
    // overhead.
    constexpr size_t kFrameBytes = 2000000 / 8 / kFps;  // 2 Mbit/s
    size_t taken = 0, refused = 0;
    int64_t lastTaken = 0;
    for (int i = 0; i < 300 * kFps; ++i) {
        const Frame f{true, int64_t(i) * 1000 / kFps, i % kFps == 0, pattern(kFrameBytes, uint8_t(i))};
        // Read before the append, because the refused frame itself ends the recording. Read
        // afterwards, the status would already be 0 and the refusal would go uncounted.
        const bool running = rd->GetStatus() != 0;
        const Status st = rd->AppendAV(packetOf(f, base));
        if (!running) continue;
        if (st.ok()) {
            ++taken;
            lastTaken = f.offsetMs;
        } else {
            ++refused;
            EXPECT_NE(st.error().text().find("24-bit limit"), std::string::npos) << st.error().text();
        }
    }
    EXPECT_EQ(refused, 1u);  // the one frame that found the file full; the recording ended on it
    EXPECT_EQ(rd->GetStatus(), 0);
    EXPECT_GT(lastTaken, 60 * 1000);
    EXPECT_LT(lastTaken, 70 * 1000);
    // Whole seconds by integer division, as the log line has them.
    const std::string line = "AppendAV, did: DID-REC-1, recording started at " + std::to_string(base) +
                             " ms ended at the container limit, " + std::to_string(lastTaken / 1000) +
                             " s of 300 s kept: ";
    EXPECT_TRUE(logs.Has(line, "warn")) << line;

    ASSERT_TRUE(rd->WaitUploaded(kWait));
    ASSERT_TRUE(waitUntil([&] { return events().size() == 1; }, kWait));
    const std::string media = newMedia({});
    ASSERT_FALSE(media.empty());
    qorvcloud::QorvFile reader;
    auto frames = reader.Unpack(ToBytes(media), "");
    // Reaching the end is reported as an error here, and the frames read up to then are still in
    // value(). A check for success alone would reject a good clip.
    EXPECT_EQ(frames.error().text(), "qorv.GetAVFrame(), Audio/Video Frame read end");
    ASSERT_EQ(frames.value().size(), taken);
    EXPECT_EQ(int64_t(frames.value().back().Timems), lastTaken);
    // Frames were taken without a gap from i = 0, so the last one carries the seed taken - 1.
    EXPECT_EQ(frames.value().back().Payload, pattern(kFrameBytes, uint8_t(taken - 1)));
}

TEST_F(RecordTest, ClosingTheSessionUploadsWhatWasRecordedAtOnce) {
    // A recording far longer than the wait: only the close can end it.
    auto rd = newRecord(std::chrono::milliseconds(3600 * 1000));
    rd->StartRecord();
    const int64_t base = common::GetTimeMs() - 300;
    std::vector<Frame> sent;
    // Steps of 40 up to 280, eight video frames with only the first a key frame.
    for (int i = 0; i <= 300; i += 40) sent.push_back({true, i, i == 0, pattern(100, uint8_t(i))});
    for (const auto& f : sent) ASSERT_TRUE(rd->AppendAV(packetOf(f, base)).ok());
    rd->Complete();
    EXPECT_EQ(rd->GetStatus(), 0);
    // Nothing after the close is recorded, and nothing restarts it.
    ASSERT_TRUE(rd->AppendAV(packetOf({true, 400, true, pattern(10, 9)}, base)).ok());
    rd->StartRecord();
    EXPECT_EQ(rd->GetStatus(), 0);
    ASSERT_TRUE(rd->WaitUploaded(kWait));
    ASSERT_TRUE(waitUntil([&] { return events().size() == 1; }, kWait));
    // No cover was appended here, yet uploadedKeys also looks for the picture object: one is
    // expected for such a recording too.
    const Keys keys = uploadedKeys();
    // Comparing with sent alone also proves that the frame offered at 400 ms after the close is
    // not in the clip.
    expectFrames(readClip(storage.object(kBucket, keys.media).value_or("")), sent);
}

TEST_F(RecordTest, ClosedBeforeTheFirstFrameUploadsAndPostsNothing) {
    auto rd = newRecord(1000ms);
    rd->StartRecord();
    rd->Complete();
    EXPECT_EQ(rd->GetStatus(), 0);
    // A frame after the close is accepted without error and dropped; it must not bring the
    // recording back to life.
    ASSERT_TRUE(rd->AppendAV(packetOf({true, 0, true, pattern(10, 1)}, common::GetTimeMs())).ok());
    EXPECT_EQ(rd->GetStatus(), 0);
    // No task was started, so nothing can arrive later.
    EXPECT_TRUE(rd->WaitUploaded(0ms));
    EXPECT_TRUE(storage.records().empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(RecordTest, WithoutIsRealTheTimerStartsAtOnce) {
    auto rd = newRecord(std::chrono::milliseconds(3600 * 1000), false);
    rd->StartRecord();
    EXPECT_EQ(rd->GetStatus(), 2);
    rd->StartRecord();  // a running recording is not restarted
    EXPECT_EQ(rd->GetStatus(), 2);
    rd->Complete();
    // Here the timer did start, so there is a task to wait for, unlike in a recording closed
    // before its first frame.
    ASSERT_TRUE(rd->WaitUploaded(kWait));
    // No video: nothing to pack, nothing uploaded, nothing reported.
    EXPECT_TRUE(storage.records().empty());
    EXPECT_TRUE(events().empty());
}

TEST(RecordHeader, RatesFpsAndTheStreamParameters) {
    struct RateCase {
        int32_t rate;
        uint8_t code;
    } rates[] = {{8000, 1}, {11025, 2}, {16000, 6}, {22050, 3}, {32000, 4}, {44100, 5}, {48000, 0}, {0, 0}, {-1, 0}};
    // Unknown, zero and negative rates fall back to 0, which is also the code of 48000, so the
    // code alone does not tell them apart.
    for (const auto& c : rates) EXPECT_EQ(AudioRateCode(c.rate), c.code) << c.rate;

    // The expected value is videos * 1000 / totalms, rounded with halves up and capped at 63: 5
    // frames in 2000 ms are 2.5, so 3. A total of 0 gives 0 instead of a division by zero.
    struct FpsCase {
        int64_t videos, totalms;
        uint8_t fps;
    } fps[] = {
        {250, 9960, 25},  // 25.1
        {0, 0, 0},        {10, 0, 0},  {0, 1000, 0},
        {5, 200, 25},     {3, 200, 15},  // exactly 15
        {25, 1000, 25},   {5, 2000, 3},  // 2.5: halves up
        {7, 2000, 4},     // 3.5
        {2, 10, 63},      // 200 does not fit the header's six bits
    };
    const uauser::VideoInfo vi = videoInfo(2);
    const uauser::AudioInfo ai = audioInfo(44100, 2);
    for (const auto& c : fps) {
        const auto h = RecordHeader(1700000000123, vi, ai, c.videos, c.totalms);
        EXPECT_EQ(h.Fps, c.fps) << c.videos << "/" << c.totalms;
        EXPECT_EQ(h.Var, 3);
        EXPECT_EQ(h.StartTimems, 1700000000123);
        EXPECT_EQ(h.VideoFormat, 2);
        EXPECT_EQ(h.AudioFormat, 101);
        EXPECT_EQ(h.AudioRate, 5);
        EXPECT_EQ(h.AudioBit, 16);
        EXPECT_EQ(h.AudioTrack, 2);
        EXPECT_EQ(h.EncType, 0);
        EXPECT_EQ(h.ImageFace, 0);
    }
}

TEST_F(RecordTest, FailuresOfTheUploadAndTheEvent) {
    using fake_object_storage::Fault;
    using fake_object_storage::FaultScript;
    using fake_http::ReplyMode;
    // Each row injects one failure and states how far the work still gets. A refused media object
    // stops everything after it; a refused picture does not stop the event, which then reports a
    // picture length of 0.
    struct Case {
        const char* name;
        bool withVideo;
        // Used up one per upload, the media first and the picture second. Fault::Pass lets the
        // media through so that the next fault hits the picture.
        std::vector<FaultScript> storageFaults;
        std::optional<fake_cloud::RouteScript> eventAnswer;
        size_t objects, events;
        std::string logged;  // at error level
        int64_t pictureLength;  // in the event, when there is one
    };
    fake_cloud::RouteScript status500;
    status500.mode = ReplyMode::HttpStatus;
    status500.httpStatus = 500;
    status500.result = 1;
    fake_cloud::RouteScript notJson;
    notJson.mode = ReplyMode::NonJson;
    notJson.raw = "<html>busy</html>";
    fake_cloud::RouteScript empty;
    empty.mode = ReplyMode::NonJson;
    empty.raw = "";
    fake_cloud::RouteScript huge;
    huge.mode = ReplyMode::NonJson;
    // Well-formed JSON of a little over 1 MiB, so the expected error is not due to its form.
    huge.raw = "{\"x\":\"" + std::string(1 << 20, 'a') + "\"}";
    const Case cases[] = {
        {"only audio", false, {}, std::nullopt, 0, 0, " err: f.Head.StartTimems, 不能为0", 0},
        {"media upload refused", true, {FaultScript{}}, std::nullopt, 0, 0, "doPutToOss, body.Len: ", 0},
        {"picture upload refused", true, {FaultScript{Fault::Pass}, FaultScript{}}, std::nullopt, 1, 1,
         "doPutToOss, body.Len: 10, err: ", 0},
        {"event answered 500 with JSON", true, {}, status500, 2, 1, "doPutEvent,  did: DID-REC-1, err: ", 10},
        {"event answer not JSON", true, {}, notJson, 2, 1, "doPutEvent,  did: DID-REC-1, err: ", 10},
        {"event answer empty", true, {}, empty, 2, 1, "doPutEvent,  did: DID-REC-1, err: ", 10},
        {"event answer huge", true, {}, huge, 2, 1, "doPutEvent,  did: DID-REC-1, err: ", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture logs;
        // The cloud is emptied for each row, but the storage keeps its objects and records. Those
        // are therefore counted as differences from the two values taken below.
        cloud.clearRecords();
        cloud.clearScripts();
        for (const auto& f : c.storageFaults) storage.failNext(f);
        if (c.eventAnswer) cloud.scriptOnce("ioteventput", *c.eventAnswer);
        const size_t objectsBefore = storage.keys(kBucket).size();
        const size_t putsBefore = storage.records().size();

        auto rd = newRecord(std::chrono::milliseconds(3600 * 1000));
        rd->StartRecord();
        ASSERT_TRUE(rd->AppendJPG(ToBytes("cover-jpeg")).ok());
        const int64_t base = common::GetTimeMs() - 100;
        // Audio comes first, so in the row without video frames do arrive but none is recorded,
        // and packing fails on a start time of 0.
        ASSERT_TRUE(rd->AppendAV(packetOf({false, 0, false, pattern(20, 1)}, base)).ok());
        if (c.withVideo) {
            ASSERT_TRUE(rd->AppendAV(packetOf({true, 10, true, pattern(20, 2)}, base)).ok());
        }
        ASSERT_TRUE(rd->AppendAV(packetOf({false, 20, false, pattern(20, 3)}, base)).ok());
        rd->Complete();
        ASSERT_TRUE(rd->WaitUploaded(kWait));
        // Waits for the log line and not only for the upload, so the counts below are taken after
        // the failure has been handled.
        ASSERT_TRUE(logs.WaitFor(c.logged, kWait, 1, "error")) << c.name;

        EXPECT_EQ(storage.keys(kBucket).size() - objectsBefore, c.objects);
        const size_t puts = storage.records().size() - putsBefore;
        // Refused uploads count as well: one when the media failed and the picture was not tried,
        // two otherwise, none without video.
        EXPECT_EQ(puts, c.withVideo ? (c.objects == 0 ? 1u : 2u) : 0u);
        const auto evs = events();
        ASSERT_EQ(evs.size(), c.events);
        if (!evs.empty()) {
            ASSERT_TRUE(evs[0].json && evs[0].json->IsObject());
            const auto& pint = (*evs[0].json)["cmd"]["cmds"][0]["pint"];
            EXPECT_EQ(pint[6].GetInt64(), c.pictureLength);
            EXPECT_GT(pint[5].GetInt64(), 0);
        }
        // The row with the refused picture is left out: its event is answered normally, so the OK
        // line is right there.
        if (c.events == 1 && c.pictureLength != 0) {
            EXPECT_FALSE(logs.Has("doPutEvent, did: DID-REC-1, OK."));
        }
    }
}

TEST_F(RecordTest, AFrameTwoDaysOldIsTimedNowAndTheCallersPacketKeepsItsStamp) {
    auto rd = newRecord(std::chrono::milliseconds(3600 * 1000));
    rd->StartRecord();
    const int64_t now = common::GetTimeMs();
    ASSERT_TRUE(rd->AppendAV(packetOf({true, 0, true, pattern(50, 1)}, now - 100)).ok());
    // This overload takes a shared packet, which other holders may be reading. The recording has
    // to correct the time in its own copy, and the stamp is compared right after the append to
    // show that.
    auto old = std::make_shared<packets::AVPacket>();
    old->AVFormat = 1;
    // 86,400,000 ms are one day.
    old->Timestamp = uint64_t(now - 2 * 86400000LL);
    old->Payload = pattern(60, 2);
    ASSERT_TRUE(rd->AppendAV(std::shared_ptr<const packets::AVPacket>(old)).ok());
    EXPECT_EQ(old->Timestamp, uint64_t(now - 2 * 86400000LL));
    rd->Complete();
    ASSERT_TRUE(rd->WaitUploaded(kWait));
    ASSERT_TRUE(waitUntil([&] { return events().size() == 1; }, kWait));
    const Clip clip = readClip(storage.object(kBucket, uploadedKeys().media).value_or(""));
    ASSERT_EQ(clip.frames.size(), 2u);
    // The corrected second frame does not move the start of the clip.
    EXPECT_EQ(clip.head.StartTimems, now - 100);
    EXPECT_EQ(clip.frames[0].Timems, 0u);
    // Read at or after `now`, so at least the 100 ms since the first frame;
    // far from the two days back (which would be clamped to 0).
    EXPECT_GE(clip.frames[1].Timems, 100u);
    EXPECT_LT(clip.frames[1].Timems, 86400000u);
    EXPECT_EQ(clip.frames[1].Payload, old->Payload);
}

TEST_F(RecordTest, ImpossibleFramesAreRefusedAndTheClipStillEndsCleanly) {
    auto rd = newRecord(std::chrono::milliseconds(3600 * 1000));
    rd->StartRecord();
    const int64_t now = common::GetTimeMs();
    // Each row has a different size, so the list of sizes alone identifies which frames were taken
    // and, later, which are in the clip.
    struct Case {
        const char* name;
        uint64_t stamp;
        size_t bytes;
    } cases[] = {
        {"first frame", uint64_t(now - 100), 100},
        {"empty payload", uint64_t(now - 90), 0},
        {"payload past the 24-bit length", uint64_t(now - 80), size_t(1) << 24},
        {"ten days ahead", uint64_t(now + 10 * 86400000LL), 10},
        {"stamp zero", 0, 11},
        {"largest stamp", UINT64_MAX, 12},
        {"last frame", uint64_t(now - 70), 13},
    };
    std::vector<size_t> accepted;
    for (const auto& c : cases) {
        auto p = std::make_shared<packets::AVPacket>();
        // Another format value than the 1 given in SetAVInfo; these frames are still recorded as
        // video, without audio having to wait for them.
        p->AVFormat = 2;
        p->Timestamp = c.stamp;
        p->Payload = pattern(c.bytes, 5);
        const Status st = rd->AppendAV(std::shared_ptr<const packets::AVPacket>(p));
        if (st.ok()) {
            accepted.push_back(c.bytes);
        } else {
            EXPECT_NE(st.error().text().find("24-bit limit"), std::string::npos) << c.name << ": " << st.error().text();
        }
    }
    // The length and the time beyond the container's bounds are refused.
    EXPECT_EQ(accepted, (std::vector<size_t>{100, 0, 11, 12, 13}));
    rd->Complete();
    ASSERT_TRUE(rd->WaitUploaded(kWait));
    ASSERT_TRUE(waitUntil([&] { return events().size() == 1; }, kWait));
    const Clip clip = readClip(newMedia({}));
    std::vector<size_t> got;
    for (const auto& f : clip.frames) got.push_back(f.Payload.size());
    // A refused frame must leave nothing behind: the ones taken before and after it read back in
    // order.
    EXPECT_EQ(got, accepted);
}

TEST_F(RecordTest, ARecordingKeyEncryptsTheClipAndAWrongLengthIsRefused) {
    const Bytes key = ToBytes("0123456789abcdef0123456789ABCDEF");
    // A refused key does not stop the recording. The 31-byte row goes on to upload a clip with
    // encryption type 0 that reads back without a key.
    struct Case {
        const char* name;
        Bytes key;
        bool accepted;
        uint8_t encType;
    } cases[] = {
        {"32 bytes", key, true, 3},
        {"31 bytes", Bytes(key.begin(), key.end() - 1), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The storage still holds the first row's clip in the second pass, so newMedia needs this
        // list to find the new one.
        const auto before = storage.keys(kBucket);
        cloud.clearRecords();
        auto rd = newRecord(std::chrono::milliseconds(3600 * 1000));
        auto st = rd->SetAesKey(c.key);
        EXPECT_EQ(st.ok(), c.accepted);
        if (!st.ok()) {
            EXPECT_NE(st.error().text().find("长度不是32位"), std::string::npos) << st.error().text();
            // The error text may end up in a log, so it must not repeat the key.
            EXPECT_EQ(st.error().text().find(ToString(c.key)), std::string::npos) << "the key stays out of the text";
        }
        rd->StartRecord();
        ASSERT_TRUE(rd->AppendJPG(ToBytes("cover-jpeg")).ok());
        const int64_t base = common::GetTimeMs() - 100;
        // None of the sizes 100, 33 and 17 is a multiple of the 16-byte AES block, so comparing
        // the payloads also checks that their exact lengths come back.
        const std::vector<Frame> sent = {{true, 0, true, pattern(100, 1)}, {false, 10, false, pattern(33, 2)},
                                         {true, 40, false, pattern(17, 3)}};
        for (const auto& f : sent) ASSERT_TRUE(rd->AppendAV(packetOf(f, base)).ok());
        rd->Complete();
        ASSERT_TRUE(rd->WaitUploaded(kWait));
        ASSERT_TRUE(waitUntil([&] { return events().size() == 1; }, kWait));
        const std::string media = newMedia(before);
        ASSERT_FALSE(media.empty());
        const Clip clip = readClip(media, c.accepted ? ToString(c.key) : "");
        EXPECT_EQ(clip.head.EncType, c.encType);
        expectFrames(clip, sent);
        if (c.accepted) {
            // Without the key the payloads do not read back.
            qorvcloud::QorvFile plain;
            auto frames = plain.Unpack(ToBytes(media), "");
            bool same = frames.hasValue() && frames.value().size() == sent.size();
            // It is enough that one payload differs or the count is off; reading without the key
            // may also fail altogether.
            for (size_t i = 0; same && i < sent.size(); ++i) same = frames.value()[i].Payload == sent[i].payload;
            EXPECT_FALSE(same);
        }
    }
}

// The appending thread runs on through the close and the upload, and stops only once the upload is
// done. What counts is that the clip stays whole and in order, not where exactly it was cut.
TEST_F(RecordTest, FramesKeepComingWhileTheCloseAndTheUploadRun) {
    auto rd = newRecord(std::chrono::milliseconds(3600 * 1000));
    rd->StartRecord();
    const int64_t base = common::GetTimeMs();
    std::atomic<int> appended{0};
    std::atomic<bool> stop{false};
    std::thread av([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Audio when i % 3 is 1, otherwise video. Frame 0 is therefore video, and no leading
            // audio is dropped, which the lower bound of 200 relies on.
            const bool video = i % 3 != 1;
            (void)rd->AppendAV(packetOf({video, i, video && i % 30 == 0, pattern(64, uint8_t(i))}, base));
            appended.fetch_add(1);
            (void)rd->GetStatus();
        }
    });
    // Gives the close something to cut into: these 200 appends have returned before Complete is
    // called.
    ASSERT_TRUE(waitUntil([&] { return appended.load() >= 200; }, kWait));
    std::thread closer([&] { rd->Complete(); });
    closer.join();
    ASSERT_TRUE(rd->WaitUploaded(kWait));
    stop = true;
    av.join();
    ASSERT_TRUE(waitUntil([&] { return events().size() == 1; }, kWait));
    const Clip clip = readClip(newMedia({}));
    EXPECT_GE(clip.frames.size(), 200u);  // at least what came before the close
    // Compared after the join, when the counter no longer moves. It also counts the frames that
    // came after the close, hence an upper bound.
    EXPECT_LE(clip.frames.size(), size_t(appended.load()));
    uint32_t last = 0;
    for (const auto& f : clip.frames) {
        // Stamps grow by 1 ms per frame, so a step back would mean frames stored out of order.
        EXPECT_GE(f.Timems, last);
        last = f.Timems;
    }
}

}  // namespace
}  // namespace pellwin::global
