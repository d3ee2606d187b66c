// The camera command wrappers of a connection against the camera mode of the
// qerpc peer: what each sends, what it returns, and its failure texts.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "FlipSet.pb.h"
#include "TimeSet.pb.h"
#include "WifiSet.pb.h"
#include "baselib/common/format.h"
#include "ravlink_cmds_support.h"
#include "support/log_capture.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::uauser::testing {
namespace {

using Run = std::function<Result<std::string>(Ravlink&)>;

std::string hex(const Bytes& b) { return Sprintf("%x", b); }
std::string show(const VideoInfo& v) {
    return Sprintf("code %d qos %d fps %d format %d render %d", v.Code, v.Qos, v.Fps, v.Format, v.Render);
}
std::string show(const AudioInfo& a) {
    return Sprintf("code %d codec %d rate %d bit %d track %d render %d fps %d", a.Code, a.Codec, a.Rate, a.Bit,
                   a.Track, a.Render, a.Fps);
}
std::string show(const ScreenshotInfo& s) { return Sprintf("format %d body %s", s.Format, hex(s.Body)); }
std::string show(const AlarmInfo& a) {
    return Sprintf("motion %d sound %d smoke %d shadow %d", a.Motion, a.Sound, a.Smoke, a.Shadow);
}
std::string show(const ThumInfo& t) { return Sprintf("thum %d body %s", t.ThumFid, hex(t.ThumBody)); }
std::string show(const TimeInfo& t) {
    return Sprintf("dst %v now %d zone %s offset %d", t.Dst, t.NowTime, t.TimeZone, t.Offset);
}
template <typename T>
std::string show(const T& v) {
    return Sprintf("%v", v);
}

template <typename T>
Result<std::string> shown(const Result<T>& r) {
    if (!r.ok()) return r.error();
    return show(r.value());
}
Result<std::string> shown(const Status& st) {
    if (!st.ok()) return st.error();
    return std::string("ok");
}

struct WrapperCase {
    const char* name;  // the name its texts carry
    uint64_t cmdId;
    const char* answer;  // the camera's answer, plain JSON
    const char* sent;    // the request the camera must see, plain JSON
    const char* result;
    bool read;  // the success line carries the answer
    Run run;
};

const std::vector<WrapperCase>& wrapperCases() {
    static const std::vector<WrapperCase> cases = {
        {"VideoPlay", 2610, R"({"code":1,"qos":2,"fps":25,"format":1,"render":3})", R"({"channel":1,"qos":2})",
         "code 1 qos 2 fps 25 format 1 render 3", true, [](Ravlink& l) { return shown(VideoPlay(l, 1, 2, 9)); }},
        {"VideoPlay", 2610, R"({"qos":1,"format":2})", R"({"channel":1,"qos":2,"format":2})",
         "code 0 qos 1 fps 0 format 2 render 0", true,
         [](Ravlink& l) { return shown(VideoPlayAdv(l, 1, 2, 8, 2)); }},
        {"VideoPause", 2611, "{}", R"({"channel":4})", "ok", false, [](Ravlink& l) { return shown(VideoPause(l, 4)); }},
        {"VideoQosSet", 2612, "{}", R"({"channel":1,"qos":3,"speed":2})", "ok", false,
         [](Ravlink& l) { return shown(VideoQosSet(l, 1, 3, 2)); }},
        {"AudioPlay", 2614, R"({"codec":101,"rate":16000,"bit":16,"track":1})", R"({"channel":1})",
         "code 0 codec 101 rate 16000 bit 16 track 1 render 0 fps 0", true,
         [](Ravlink& l) { return shown(AudioPlay(l, 1)); }},
        {"AudioPause", 2615, "{}", R"({"channel":1})", "ok", false, [](Ravlink& l) { return shown(AudioPause(l, 1)); }},
        {"TalkbackPlay", 2616, R"({"code":2,"codec":21,"rate":8000,"bit":16,"track":1})", R"({"channel":2})",
         "code 2 codec 21 rate 8000 bit 16 track 1 render 0 fps 0", true,
         [](Ravlink& l) { return shown(TalkbackPlay(l, 2)); }},
        {"TalkbackPause", 2617, "{}", R"({"channel":2})", "ok", false,
         [](Ravlink& l) { return shown(TalkbackPause(l, 2)); }},
        {"Screenshot", 2663, R"({"format":3,"body":"/9j/4A=="})", R"({"channel":1})", "format 3 body ffd8ffe0", true,
         [](Ravlink& l) { return shown(Screenshot(l, 1)); }},
        {"AlarmGet", 2662, R"({"motion":1,"sound":2,"smoke":3,"shadow":4})", R"({"channel":1})",
         "motion 1 sound 2 smoke 3 shadow 4", true, [](Ravlink& l) { return shown(AlarmGet(l, 1)); }},
        {"AlarmSet", 2661, "{}", R"({"channel":1,"motion":5,"sound":6,"smoke":7,"shadow":8})", "ok", false,
         [](Ravlink& l) { return shown(AlarmSet(l, 1, AlarmInfo{5, 6, 7, 8})); }},
        {"HistoryPlay", 2625, R"({"fps":15,"codec":101,"rate":8000,"bit":16,"track":1,"render":2})",
         R"({"channel":1,"file_id":77,"start_time":1700000000000})",
         "code 0 codec 101 rate 8000 bit 16 track 1 render 2 fps 15", true,
         [](Ravlink& l) { return shown(HistoryPlay(l, 1, 77, 1700000000000)); }},
        {"HistoryPause", 2626, "{}", R"({"channel":1,"file_id":77})", "ok", false,
         [](Ravlink& l) { return shown(HistoryPause(l, 1, 77)); }},
        {"HistoryThumGet", 2627, R"({"thum_fid":88,"thum_body":"AQID"})", R"({"channel":1,"thum_fid":88})",
         "thum 88 body 010203", true, [](Ravlink& l) { return shown(HistoryThumGet(l, 1, 88)); }},
        {"FileThumList", 2708, R"({"thum_fid":99,"thum_body":"BAU="})", R"({"thum_fid":99,"thum_mode":2})",
         "thum 99 body 0405", true, [](Ravlink& l) { return shown(FileThumList(l, 99, 2)); }},
        {"FileStop", 2691, "{}", R"({"channel":1,"file_id":5})", "ok", false,
         [](Ravlink& l) { return shown(FileStop(l, 1, 5)); }},
        {"FileEdit", 2706, "{}", R"({"dir_path":"/sd/rec","file_id":6,"file_name":"a.mp4"})", "ok", false,
         [](Ravlink& l) { return shown(FileEdit(l, "/sd/rec", "a.mp4", 6)); }},
        {"DirCreate", 2700, "{}", R"({"dir_path":"/sd","dir_name":"new"})", "ok", false,
         [](Ravlink& l) { return shown(DirCreate(l, "/sd", "new")); }},
        {"DirDel", 2701, "{}", R"({"dir_path":"/sd","dir_name":"old"})", "ok", false,
         [](Ravlink& l) { return shown(DirDel(l, "/sd", "old")); }},
        {"DirEdit", 2702, "{}", R"({"dir_path":"/sd","old_dir_name":"a","new_dir_name":"b"})", "ok", false,
         [](Ravlink& l) { return shown(DirEdit(l, "/sd", "a", "b")); }},
        {"EventRecordGet", 2680, R"({"duration":30})", R"({"channel":1})", "30", true,
         [](Ravlink& l) { return shown(EventRecordGet(l, 1)); }},
        {"EventRecordSet", 2681, "{}", R"({"channel":1,"duration":45})", "ok", false,
         [](Ravlink& l) { return shown(EventRecordSet(l, 1, 45)); }},
        {"FirmwareNotify", 2670, R"({"rate":55})", R"({"channel":1})", "55", true,
         [](Ravlink& l) { return shown(FirmwareNotify(l, 1)); }},
        {"FlipGet", 2649, R"({"flip":3})", R"({"channel":1})", "3", true, [](Ravlink& l) { return shown(FlipGet(l, 1)); }},
        {"FlipSet", 2613, "{}", R"({"channel":1,"flip":4})", "ok", false,
         [](Ravlink& l) { return shown(FlipSet(l, 1, 4)); }},
        {"IRCutGet", 2636, R"({"mode":2})", R"({"channel":1})", "2", true,
         [](Ravlink& l) { return shown(IRCutGet(l, 1)); }},
        {"IRCutSet", 2635, "{}", R"({"channel":1,"mode":1})", "ok", false,
         [](Ravlink& l) { return shown(IRCutSet(l, 1, 1)); }},
        {"LedGet", 2634, R"({"mode":1})", R"({"channel":1})", "1", true, [](Ravlink& l) { return shown(LedGet(l, 1)); }},
        {"LedSet", 2633, "{}", R"({"channel":1,"mode":2})", "ok", false,
         [](Ravlink& l) { return shown(LedSet(l, 1, 2)); }},
        {"PowerFreqGet", 2659, R"({"power_freq":60})", R"({"channel":1})", "60", true,
         [](Ravlink& l) { return shown(PowerFreqGet(l, 1)); }},
        {"PowerFreqSet", 2658, "{}", R"({"channel":1,"power_freq":50})", "ok", false,
         [](Ravlink& l) { return shown(PowerFreqSet(l, 1, 50)); }},
        {"SecretGet", 2638, R"({"secret":1})", R"({"channel":1})", "1", true,
         [](Ravlink& l) { return shown(SecretGet(l, 1)); }},
        {"SecretSet", 2637, "{}", R"({"channel":1,"secret":2})", "ok", false,
         [](Ravlink& l) { return shown(SecretSet(l, 1, 2)); }},
        {"VolumeGet", 2660, R"({"volume":80})", R"({"channel":1})", "80", true,
         [](Ravlink& l) { return shown(VolumeGet(l, 1)); }},
        {"VolumeSet", 2657, "{}", R"({"channel":1,"volume":70})", "ok", false,
         [](Ravlink& l) { return shown(VolumeSet(l, 1, 70)); }},
        {"StorageFormat", 2654, R"({"code":3})", R"({"channel":1})", "3", true,
         [](Ravlink& l) { return shown(StorageFormat(l, 1)); }},
        {"PspAdd", 2643, R"({"psp_id":12})", R"({"channel":1,"psp_name":"door","is_def":true,"psp_id":7})", "12", true,
         [](Ravlink& l) { return shown(PspAdd(l, 1, 7, "door", true)); }},
        {"PspCall", 2646, "{}", R"({"channel":1,"psp_id":7})", "ok", false,
         [](Ravlink& l) { return shown(PspCall(l, 1, 7)); }},
        {"PspDel", 2644, "{}", R"({"channel":1,"psp_id":8})", "ok", false,
         [](Ravlink& l) { return shown(PspDel(l, 1, 8)); }},
        {"PtzCtrl", 2664, "{}", R"({"channel":1,"func_code":3,"para1":4,"para2":5})", "ok", false,
         [](Ravlink& l) { return shown(PtzCtrl(l, 1, PtzInfo{3, 4, 5})); }},
        {"Reboot", 2647, "{}", R"({"channel":1})", "ok", false, [](Ravlink& l) { return shown(Reboot(l, 1)); }},
        {"Reset", 2648, "{}", R"({"channel":2})", "ok", false, [](Ravlink& l) { return shown(Reset(l, 2)); }},
        {"TimeGet", 2632, R"({"now_time":1700000000,"time_zone":"Europe/Berlin","dst":7,"offset":3600})",
         R"({"channel":1})", "dst true now 1700000000 zone Europe/Berlin offset 3600", true,
         [](Ravlink& l) { return shown(TimeGet(l, 1)); }},
        {"TimeSet", 2631, "{}", R"({"channel":1,"now_time":1700000000,"time_zone":"UTC","dst":1,"offset":60})", "ok",
         false, [](Ravlink& l) { return shown(TimeSet(l, 1, true, 1700000000, "UTC", 60)); }},
        {"WifiSet", 2602, "{}", R"({"channel":1,"ssid":"home","pwd":"phrase-9f2c"})", "ok", false,
         [](Ravlink& l) { return shown(WifiSet(l, 1, "home", "phrase-9f2c")); }},
        {"OsdGet", 2686, R"({"osd":{"chan_name":"gate"}})", R"({"channel":1})", R"({"osd":{"chan_name":"gate"}})", true,
         [](Ravlink& l) { return OsdGet(l, 1); }},
        {"OsdSet", 2687, "{}", R"({"channel":1,"osd":{"show_week":1}})", "ok", false,
         [](Ravlink& l) { return shown(OsdSet(l, R"({"channel":1,"osd":{"show_week":1}})")); }},
    };
    return cases;
}

TEST(RavlinkCommands, EachSendsItsRequestAndReturnsTheAnswer) {
    CommandCamera c("cam-cmds-1");
    testsupport::LogCapture logs;
    for (const auto& tc : wrapperCases()) {
        SCOPED_TRACE(Sprintf("%s (%d), %s", tc.name, tc.cmdId, tc.sent));
        c.Answer(tc.cmdId, tc.answer);
        const size_t before = c.RequestCount(tc.cmdId);
        auto r = tc.run(*c.link);
        ASSERT_TRUE(r.ok()) << r.error().text();
        EXPECT_EQ(r.value(), tc.result);
        auto seen = c.Requests(tc.cmdId);
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back().json, tc.sent) << seen.back().jsonError;

        const std::string line = Sprintf("%s, did: cam-cmds-1, uid: user-1, rtt: ", tc.name);
        EXPECT_TRUE(logs.Has(line, "debug"));
        bool withAnswer = false;
        for (const auto& raw : logs.RawLines())
            if (raw.find(line) != std::string::npos && raw.find("\"resp\"") != std::string::npos) withAnswer = true;
        EXPECT_EQ(withAnswer, tc.read);
    }
    // The pass phrase went to the camera, never to the log.
    for (const auto& raw : logs.RawLines()) EXPECT_EQ(raw.find("phrase-9f2c"), std::string::npos) << raw;
}

TEST(RavlinkCommands, RefusalsAndSilenceGiveTheirTexts) {
    CommandCamera c("cam-cmds-2");
    testsupport::LogCapture logs;
    auto conn = c.link->GetConn();
    for (const auto& tc : wrapperCases()) {
        SCOPED_TRACE(Sprintf("%s (%d)", tc.name, tc.cmdId));
        c.Answer(tc.cmdId, "{}", 5);
        auto refused = tc.run(*c.link);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), Sprintf("%s, Code: 5", tc.name));
        EXPECT_TRUE(logs.Has(Sprintf("%s, did: cam-cmds-2, %s, Code: 5.", tc.name, tc.name), "error"));

        // A refusal that carries a payload too is still a refusal.
        qerpc_peer::Reply both;
        both.code = 6;
        both.payloadWithCode = true;
        both.payload = Bytes{0x08, 0x01};
        c.cam().Script(tc.cmdId, both);
        auto coded = tc.run(*c.link);
        ASSERT_FALSE(coded.ok());
        EXPECT_EQ(coded.error().text(), Sprintf("%s, Code: 6", tc.name));
    }
    // The camera stays silent: the call ends at the connection's time-out and
    // the link stays up for the next command.
    conn->SetautoClose(false);
    std::dynamic_pointer_cast<qerpc::TCPCliConn>(conn)->SyncWriteTimeoutMs.store(150);
    for (const auto& tc : wrapperCases()) {
        SCOPED_TRACE(Sprintf("%s (%d)", tc.name, tc.cmdId));
        qerpc_peer::Reply silent;
        silent.silent = true;
        c.cam().Script(tc.cmdId, silent);
        auto r = tc.run(*c.link);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text().rfind(Sprintf("%s.QECall(), ", tc.name), 0), 0u) << r.error().text();
    }
}

TEST(RavlinkCommands, UndecodableAnswerIsACallFailure) {
    CommandCamera c("cam-cmds-3");
    qerpc_peer::Reply garbage;
    garbage.payload = Bytes{0xFF, 0xFF, 0xFF};
    c.cam().Script(2649, garbage);
    auto r = FlipGet(*c.link, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text().rfind("FlipGet.QECall(), ", 0), 0u) << r.error().text();
    // The connection still serves the next command.
    c.Answer(2649, R"({"flip":2})");
    auto again = FlipGet(*c.link, 1);
    ASSERT_TRUE(again.ok()) << again.error().text();
    EXPECT_EQ(again.value(), 2);
}

TEST(RavlinkCommands, ClosedAndNeverDialledConnectionsSendNothing) {
    CommandCamera c("cam-cmds-4");
    ASSERT_TRUE(c.link->Close().ok());
    auto conf = TestConfig(std::make_shared<RecordingSdkCB>());
    auto idle = NewRavlink(conf, std::make_shared<ConnCache>(conf), "cam-never", std::make_shared<RecordingCloseCB>());
    for (const auto& tc : wrapperCases()) {
        SCOPED_TRACE(tc.name);
        auto closed = tc.run(*c.link);
        ASSERT_FALSE(closed.ok());
        EXPECT_EQ(closed.error().text(), "当前连接已经断开");
        auto nil = tc.run(*idle);
        ASSERT_FALSE(nil.ok());
        EXPECT_EQ(nil.error().text(), "conn is nil");
    }
    // The pool keeps an idle connection until it is closed.
    (void)idle->Close();
    for (const auto& f : c.cam().Frames())
        if (f.frame.rpcType == packets::kRPCRequest) EXPECT_TRUE(f.frame.cmdId == 2650 || f.frame.cmdId == 107)
                                                          << "sent after the close: " << f.frame.cmdId;
}

TEST(RavlinkCommands, ValuesTheWrappersFix) {
    CommandCamera c("cam-cmds-5");
    // Out-of-range flips are refused before anything goes out; the marker
    // after them is the next request the camera sees.
    for (int32_t flip : {5, -1}) {
        auto r = FlipSet(*c.link, 1, flip);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text(), "不正确的flip参数");
    }
    ASSERT_TRUE(VideoPause(*c.link, 0).ok());
    EXPECT_EQ(c.RequestCount(2613), 0u);
    for (int32_t flip : {0, 4}) ASSERT_TRUE(FlipSet(*c.link, 1, flip).ok());
    auto flips = c.Requests(2613);
    ASSERT_EQ(flips.size(), 2u);
    FlipSet::Req zero;
    ASSERT_TRUE(zero.ParseFromArray(flips[0].frame.payload.data(), static_cast<int>(flips[0].frame.payload.size())));
    EXPECT_EQ(zero.flip(), 0);

    // The speed of VideoPlayAdv stays home; the format goes.
    ASSERT_TRUE(VideoPlayAdv(*c.link, 2, 1, 16, 5).ok());
    EXPECT_EQ(c.Requests(2610).back().json, R"({"channel":2,"qos":1,"format":5})");

    ASSERT_TRUE(WifiSet(*c.link, 0, "net", "pp-77").ok());
    WifiSet::Req wifi;
    const Bytes wf = c.Requests(2602).back().frame.payload;
    ASSERT_TRUE(wifi.ParseFromArray(wf.data(), static_cast<int>(wf.size())));
    EXPECT_EQ(wifi.country_code(), "");
    EXPECT_EQ(wifi.pwd(), "pp-77");

    // Any non-zero flag reads as daylight saving; TimeSet sends 1 or 0.
    for (auto [flag, dst] : {std::pair{7, true}, std::pair{1, true}, std::pair{0, false}}) {
        c.Answer(2632, Sprintf(R"({"dst":%d})", flag));
        auto t = TimeGet(*c.link, 0);
        ASSERT_TRUE(t.ok()) << t.error().text();
        EXPECT_EQ(t.value().Dst, dst) << flag;
    }
    for (auto [dst, sent] : {std::pair{true, 1}, std::pair{false, 0}}) {
        ASSERT_TRUE(TimeSet(*c.link, 0, dst, 1, "UTC", 0).ok());
        TimeSet::Req req;
        const Bytes p = c.Requests(2631).back().frame.payload;
        ASSERT_TRUE(req.ParseFromArray(p.data(), static_cast<int>(p.size())));
        EXPECT_EQ(req.dst(), sent);
    }

    // No picture on a failed screenshot.
    c.Answer(2663, R"({"format":1,"body":"AQ=="})", 3);
    auto shot = Screenshot(*c.link, 0);
    EXPECT_FALSE(shot.ok());
}

TEST(RavlinkCommands, ConcurrentCallsEachGetTheirOwnAnswer) {
    CommandCamera c("cam-cmds-6");
    // The camera echoes each request as its answer: FlipGet's answer then
    // holds the request's channel as its flip.
    qerpc_peer::Reply echo;
    c.cam().Script(2649, echo);
    constexpr int kCalls = 32;
    std::vector<int32_t> got(kCalls, -1);
    std::vector<std::string> errors(kCalls);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCalls; ++i)
        threads.emplace_back([&, i] {
            auto r = FlipGet(*c.link, 100 + i);
            if (r.ok()) got[i] = r.value();
            else errors[i] = r.error().text();
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(got[i], 100 + i) << errors[i];
}

}  // namespace
}  // namespace pellwin::uauser::testing
