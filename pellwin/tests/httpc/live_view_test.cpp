// Live view over the HTTP routes: video, audio, talk-back, snapshot and the
// channel commands reach an opened camera with exactly their fields, its
// answers come back in the envelope, and its refusals, silence and closed
// links answer 49 with the command's text.
#include <rapidjson/document.h>

#include <atomic>
#include <random>
#include <thread>

#include "camera_endpoints.h"
#include "controller/httpc/postpattern.h"

namespace pellwin::httpc_test {
namespace {

// Command ids as the camera receives them; scripted answers and recorded requests are looked up by
// these, not by route name.
constexpr uint64_t kVideoPlay = 2610, kVideoQosSet = 2612, kScreenshot = 2663, kTalkbackPlay = 2616,
                   kChanState = 2667, kVideoChanChange = 2668, kPtzCtrl = 2664;

// Every route of the camera command endpoints that takes a did, with a body
// its decoder and value checks take.
struct RouteBody {
    // `command` is the route's name. `more` holds the JSON members that follow session_id and did,
    // without a leading comma, and is an empty string, not null, when there are none.
    const char* command;
    const char* more;
};
// The refusal test walks this whole table, so a route added here is checked for its GET text and
// for all three refusals. The values must pass the route's own checks, or another error would come
// back in place of the expected one.
const RouteBody kRoutes[] = {
    {"ConnVideoPlay", R"("channel":1,"qos":2)"},  {"ConnVideoPause", R"("channel":1)"},
    {"ConnVideoQosSet", R"("qos":1)"},           {"ConnVideoChanChange", R"("channel":[1])"},
    {"ConnTalkbackPlay", R"("channel":1)"},      {"ConnTalkbackPause", R"("channel":1)"},
    {"ConnScreenshot", R"("channel":1)"},        {"ConnAudioPlay", R"("channel":1)"},
    {"ConnAudioPause", R"("channel":1)"},        {"ConnChanState", ""},
    {"ConnPtzCtrl", R"("func_code":1)"},         {"ConnPspAdd", R"("psp_id":1)"},
    {"ConnPspCall", R"("psp_id":1)"},            {"ConnPspDel", R"("psp_id":1)"},
    {"ConnPspList", ""},                         {"ConnTimedcruiseGet", ""},
    {"ConnTimedcruiseSet", R"("mode":1)"},       {"WriteCustomerData", R"("payload":"AQI=")"},
    {"WriteFileData", R"("fileid":1,"payload":"AQI=")"},
    // Card recordings, directories, files and the storage card.
    {"ConnHistoryPlanSet", ""}, {"ConnHistoryPlanGet", ""}, {"ConnHistoryDays", R"("year":2026)"},
    {"ConnHistoryDayList", R"("day":20261228,"page_size":5)"}, {"ConnHistoryThumGet", ""}, {"ConnHistoryPlay", ""},
    {"ConnHistoryPause", ""}, {"ConnHistoryDel", ""}, {"ConnDirCreate", ""}, {"ConnDirDel", ""}, {"ConnDirEdit", ""},
    {"ConnDirList", R"("page_size":5)"}, {"ConnFileAdd", R"("dir_path":"/sd","file_id":1,"create_timesec":1)"},
    {"ConnFileAttrSet", ""}, {"ConnFileDel", ""}, {"ConnFileEdit", ""}, {"ConnFileStart", ""}, {"ConnFileStop", ""},
    {"ConnFileThumList", ""}, {"ConnStorageInfo", ""}, {"ConnStorageFormat", ""},
    // Settings.
    {"ConnAlarmGet", ""}, {"ConnAlarmSet", ""}, {"ConnEventRecordGet", ""}, {"ConnEventRecordSet", ""},
    {"ConnMotionzoneGet", ""}, {"ConnMotionzoneSet", ""}, {"ConnNotifyGet", ""}, {"ConnNotifySet", ""},
    {"ConnPirGet", ""}, {"ConnPirSet", R"("pir":{"num":1})"}, {"ConnConfigGet", ""}, {"ConnFlipGet", ""},
    {"ConnFlipSet", ""}, {"ConnIRCutGet", ""}, {"ConnIRCutSet", ""}, {"ConnLedGet", ""}, {"ConnLedSet", ""},
    {"ConnLowPowerGet", ""}, {"ConnLowPowerSet", ""}, {"ConnOsdGet", ""}, {"ConnOsdSet", ""},
    {"ConnPowerFreqGet", ""}, {"ConnPowerFreqSet", ""}, {"ConnVolumeGet", ""}, {"ConnVolumeSet", ""},
    {"ConnTimeGet", ""}, {"ConnTimeSet", ""}, {"ConnSecretGet", ""}, {"ConnSecretSet", ""},
};

// Adds nothing to the camera fixture; it gives these tests a suite name of their own.
class LiveView : public CameraEndpoints {};

// A row reads: route, request members, camera command id, the camera's answer, the JSON the camera
// must have received, and the envelope's body. Numbers the camera leaves out come back as 0 and
// missing lists or bytes as null, as with `{"code":5}`, which gains qos, fps, format and render of
// 0. An empty channel list reaches the camera as no field at all.
TEST_F(LiveView, EachRouteCarriesItsFieldsToTheCameraAndBack) {
    const std::vector<CommandCase> rows = {
        // "speed" is not the camera's business at the start of a stream.
        {"ConnVideoPlay", R"("channel":1,"qos":2,"speed":5,"format":1)", kVideoPlay,
         R"({"code":0,"qos":2,"fps":25,"format":1,"render":3})", R"({"channel":1,"qos":2,"format":1})",
         R"({"code":0,"qos":2,"fps":25,"format":1,"render":3})"},
        // A camera refusing inside its answer: passed on for the client to see.
        {"ConnVideoPlay", R"("channel":2)", kVideoPlay, R"({"code":5})", R"({"channel":2})",
         R"({"code":5,"qos":0,"fps":0,"format":0,"render":0})"},
        {"ConnVideoPause", R"("channel":1)", 2611, "{}", R"({"channel":1})", "{}"},
        {"ConnVideoQosSet", R"("channel":1,"qos":3,"speed":2)", kVideoQosSet, "{}",
         R"({"channel":1,"qos":3,"speed":2})", "{}"},
        {"ConnVideoChanChange", R"("channel":[1,3])", kVideoChanChange, R"({"render":[3,1]})",
         R"({"channel":[1,3]})", R"({"render":[3,1]})"},
        {"ConnVideoChanChange", R"("channel":[])", kVideoChanChange, "{}", "{}", R"({"render":null})"},
        {"ConnTalkbackPlay", R"("channel":1,"rate":16000)", kTalkbackPlay,
         R"({"code":0,"codec":21,"rate":8000,"bit":16,"track":1})", R"({"channel":1})",
         R"({"code":0,"codec":21,"rate":8000,"bit":16,"track":1})"},
        {"ConnTalkbackPause", R"("channel":1)", 2617, "{}", R"({"channel":1})", "{}"},
        {"ConnScreenshot", R"("channel":1)", kScreenshot, R"({"format":1,"body":"/9j/4AAQSkZJRgABAfvvvv/Z"})",
         R"({"channel":1})", R"({"format":1,"body":"/9j/4AAQSkZJRgABAfvvvv/Z"})"},
        {"ConnScreenshot", R"("channel":1)", kScreenshot, R"({"format":1})", R"({"channel":1})",
         R"({"format":1,"body":null})"},
        {"ConnAudioPlay", R"("channel":1)", 2614, R"({"code":0,"codec":101,"rate":16000,"bit":16,"track":1})",
         R"({"channel":1})", R"({"code":0,"codec":101,"rate":16000,"bit":16,"track":1})"},
        {"ConnAudioPause", R"("channel":1)", 2615, "{}", R"({"channel":1})", "{}"},
        {"ConnChanState", "", kChanState, R"({"chans":[{"channel":2,"state":1},{"channel":1}]})", "{}",
         R"({"chans":[{"channel":2,"state":1},{"channel":1,"state":0}]})"},
        {"ConnChanState", "", kChanState, "{}", "{}", R"({"chans":null})"},
    };
    // All rows run against one opened camera, so a command id that appears in several rows is
    // scripted anew for each of them.
    runCases(open("lv-rows"), rows);
}

TEST_F(LiveView, GetEmptyDidAndUnopenedDidSendNothing) {
    auto o = open("lv-refuse");
    Client c(agent());
    // Taken after the camera is opened, so that commands sent while opening do not count; the
    // comparison after the loop then covers every route at once.
    const size_t before = commandsReceived(o);
    for (const auto& r : kRoutes) {
        SCOPED_TRACE(r.command);
        const Answer get = c.Call("GET", controller::HttpRoute(r.command));
        EXPECT_EQ(get.body, controller::httpc::kGetText);

        // `*r.more` looks at the first character, so the comma is written only when members
        // follow: ConnChanState ends after the did, while ConnVideoPause goes on with
        // `,"channel":1`.
        const Envelope empty = c.Command(r.command, Sprintf(R"({"session_id":"%s","did":""%s%s})", o.sid,
                                                            *r.more ? "," : "", r.more));
        EXPECT_EQ(empty.result, 104u);
        EXPECT_EQ(empty.errorMsg, "SessionId, Did 不能为空");
        EXPECT_EQ(empty.body, R"("")");

        // The session is real and only the did is unknown, which singles out the 15100 answer.
        const Envelope unopened = c.Command(r.command, Sprintf(R"({"session_id":"%s","did":"lv-elsewhere"%s%s})",
                                                               o.sid, *r.more ? "," : "", r.more));
        EXPECT_EQ(unopened.result, 15100u);
        EXPECT_EQ(unopened.errorMsg, "did: lv-elsewhere, 连接未建立");

        // Here the did is the opened one and only the session is unknown, so 120 can come from
        // nothing but the session lookup.
        const Envelope nobody = c.Command(
            r.command, Sprintf(R"({"session_id":"s-nobody","did":"%s"%s%s})", o.did, *r.more ? "," : "", r.more));
        EXPECT_EQ(nobody.result, 120u);
        EXPECT_EQ(nobody.errorMsg, "SessionId: s-nobody, 不存在");
    }
    EXPECT_EQ(commandsReceived(o), before);
}

// For these commands the error text starts with the call and its arguments, followed by what went
// wrong: the camera's code, no answer, or a closed link. The closed link comes last because the
// camera cannot answer after it.
TEST_F(LiveView, WrappedCommandsAnswer49WithTheirCallAndTheCameraError) {
    auto o = open("lv-wrapped");
    Client c(agent());
    const std::string play = body(o, R"("channel":0,"qos":2,"speed":5)");

    // The last argument is the code the camera refuses with; it turns up at the end of the error
    // text.
    answer(o, kVideoPlay, "{}", 5);
    Envelope refused = c.Command("ConnVideoPlay", play);
    EXPECT_EQ(refused.result, 49u);
    EXPECT_EQ(refused.errorMsg, "conn.VideoPlay(0, 2, 5), VideoPlay, Code: 5") << "speed shown though not sent";
    EXPECT_EQ(refused.body, R"("")");

    expectSilentCall(o, kVideoPlay, "ConnVideoPlay", R"("channel":0,"qos":2,"speed":5)",
                     "conn.VideoPlay(0, 2, 5), VideoPlay.QECall(), ");

    // The did stays listed, so the request gets past the lookup that would answer 15100 and fails
    // on the link itself with 49.
    closeLinkKeepListed(o);
    const Envelope closed = c.Command("ConnVideoPlay", play);
    EXPECT_EQ(closed.result, 49u);
    EXPECT_EQ(closed.errorMsg, "conn.VideoPlay(0, 2, 5), 当前连接已经断开");
}

// These commands report the bare command name with no call and arguments in front.
TEST_F(LiveView, DirectCommandsAnswer49ForARefusalOrNoAnswer) {
    auto o = open("lv-direct");
    Client c(agent());
    const struct {
        const char* command;
        const char* more;
        uint64_t camId;
        uint64_t code;
    } refusals[] = {
        {"ConnChanState", "", kChanState, 3},         {"ConnVideoChanChange", R"("channel":[1])", kVideoChanChange, 4},
        {"ConnPspList", "", 2645, 2},                  {"ConnTimedcruiseGet", "", 2652, 2},
        {"ConnTimedcruiseSet", R"("mode":1)", 2651, 6},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.command);
        answer(o, r.camId, "{}", r.code);
        const Envelope e = c.Command(r.command, body(o, r.more));
        EXPECT_EQ(e.result, 49u) << "a refusal is no success with empty values";
        // Dropping the four letters of "Conn" gives the name in the text: ConnPspList refused with
        // 2 reads "PspList, Code: 2".
        EXPECT_EQ(e.errorMsg, Sprintf("%s, Code: %d", std::string(r.command).substr(4), r.code));
        EXPECT_EQ(e.body, R"("")");
    }

    expectSilentCall(o, kChanState, "ConnChanState", "", "ChanState.QECall(), ");

    // Sent straight on the transport, with no test of the link first.
    closeLinkKeepListed(o);
    const Envelope closed = c.Command("ConnChanState", body(o));
    EXPECT_EQ(closed.result, 49u);
    // Only the start of the text is compared, as the rest is the transport's own error. The
    // wrapped commands have a fixed text for a closed link and are compared whole.
    EXPECT_EQ(closed.errorMsg.rfind("ChanState.QECall(), ", 0), 0u) << closed.errorMsg;
}

// The default rate shows up only in the logged request: the camera gets the channel alone, and its
// own answer of 8000 does not change the 48000.
TEST_F(LiveView, TalkbackWithoutRateRunsAt48000AndLogsItsRequest) {
    auto o = open("lv-talk");
    answer(o, kTalkbackPlay, R"({"code":0,"codec":21,"rate":8000,"bit":16,"track":1})");
    Client c(agent());
    const Envelope e = c.Command("ConnTalkbackPlay", body(o, R"("channel":1)"));
    EXPECT_EQ(e.result, 0u) << e.errorMsg;
    EXPECT_EQ(requests(o, kTalkbackPlay).back().json, R"({"channel":1})") << "the rate stays with the agent";
    // The request's closing line may be written after its answer has arrived, so reading the log
    // without this wait could find no line yet.
    ASSERT_TRUE(c.Marker(logs));
    const auto lines = linesOf("ConnTalkbackPlay");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Field("code"), "0");
    const std::string req = lines[0].Field("req");
    EXPECT_NE(req.find(R"("rate":48000)"), std::string::npos) << req;
    EXPECT_NE(req.find(R"("did":"lv-talk")"), std::string::npos) << req;

    // The other routes log no request on success.
    answer(o, 2617, "{}");
    EXPECT_EQ(c.Command("ConnTalkbackPause", body(o, R"("channel":1)")).result, 0u);
    // A second marker is needed, since the first one vouches only for the requests sent before it.
    ASSERT_TRUE(c.Marker(logs));
    const auto pause = linesOf("ConnTalkbackPause");
    // Exactly one line must be there before its fields are read; an empty list would make the
    // missing "req" meaningless.
    ASSERT_EQ(pause.size(), 1u);
    EXPECT_FALSE(pause[0].Has("req"));
}

// The number in a request's "channel", which these requests all carry.
int channelOf(uint64_t cmdId, const qerpc_peer::Frame& f) {
    std::string json, error;
    // The `false` selects the request form of the command, where CommandWire below is given `true`
    // for the answer form. A payload that does not decode gives -1, and one without a channel
    // gives 0.
    if (!qerpc_peer::CommandJson(cmdId, false, f.payload, json, error)) return -1;
    rapidjson::Document d;
    d.Parse(json.c_str());
    return d.IsObject() && d.HasMember("channel") ? d["channel"].GetInt() : 0;
}

// Every caller has its own HTTP connection, but all of them share the one camera connection, where
// answers have to be matched to their requests. A mix-up shows because each expected answer is
// computed from the channel alone.
TEST_F(LiveView, ConcurrentRequestsOnOneConnectionGetTheirOwnAnswers) {
    auto o = open("lv-many");
    // Each answer is made of the request's channel and comes after a delay
    // of its own, so answers overtake each other; odd channels refuse the
    // quality change with a code of their own.
    std::mutex rngMu;
    // The fixed seed repeats the series of delays, but which request gets which delay still
    // depends on the order of arrival.
    std::mt19937 rng(20261228);
    // The answerer captures locals of this test by reference, so it has to be taken off the camera
    // before they go out of scope.
    o.cam->SetAnswerer([&](const qerpc_peer::Frame& f) -> std::optional<qerpc_peer::Reply> {
        if (f.cmdId != kScreenshot && f.cmdId != kVideoQosSet) return std::nullopt;
        qerpc_peer::Reply r;
        {
            // The generator is not safe for use from several threads; the lock covers the draw
            // alone, not the making of the answer. Delays run from 0 to 59 ms.
            std::lock_guard<std::mutex> l(rngMu);
            r.delayMs = static_cast<int>(rng() % 60);
        }
        const int ch = channelOf(f.cmdId, f);
        std::string json = "{}", error;
        if (f.cmdId == kScreenshot) {
            // Channel 7 answers format 7 with "AAE=", channel 8 answers format 8 with "AgM=".
            json = Sprintf(R"({"format":%d,"body":"%s"})", ch, ch % 2 ? "AAE=" : "AgM=");
        } else if (ch % 2) {
            // Channel 7 refuses with 107, so a refusal that reaches the wrong caller shows in its
            // text.
            r.code = 100 + static_cast<uint64_t>(ch);
        }
        Bytes payload;
        if (!qerpc_peer::CommandWire(f.cmdId, true, json, payload, error)) return std::nullopt;
        r.payload = payload;
        return r;
    });
    constexpr int kEach = 32;
    // Sized before the threads start: each thread writes only its own element, which needs no lock
    // as long as the vectors do not grow.
    std::vector<Envelope> shots(kEach), qos(kEach);
    std::vector<std::thread> callers;
    for (int i = 0; i < kEach; ++i) {
        callers.emplace_back([&, i] {
            Client c(agent());
            shots[i] = c.Command("ConnScreenshot", body(o, Sprintf(R"("channel":%d)", i + 1)));
        });
        callers.emplace_back([&, i] {
            Client c(agent());
            qos[i] = c.Command("ConnVideoQosSet", body(o, Sprintf(R"("channel":%d,"qos":1,"speed":2)", i + 1)));
        });
    }
    // All 64 callers must be done before the answerer is removed and before the results are read.
    for (auto& t : callers) t.join();
    o.cam->SetAnswerer(nullptr);
    for (int i = 0; i < kEach; ++i) {
        SCOPED_TRACE(i);
        const int ch = i + 1;
        EXPECT_EQ(shots[i].result, 0u) << shots[i].errorMsg;
        EXPECT_EQ(shots[i].body, Sprintf(R"({"format":%d,"body":"%s"})", ch, ch % 2 ? "AAE=" : "AgM="));
        // For channel 7 the text is "conn.VideoQosSet(7, 1, 2), VideoQosSet, Code: 107", which
        // ties both the call's arguments and the camera's code to the same request.
        if (ch % 2) {
            EXPECT_EQ(qos[i].result, 49u);
            EXPECT_EQ(qos[i].errorMsg, Sprintf("conn.VideoQosSet(%d, 1, 2), VideoQosSet, Code: %d", ch, 100 + ch));
        } else {
            EXPECT_EQ(qos[i].result, 0u) << qos[i].errorMsg;
            EXPECT_EQ(qos[i].body, "{}");
        }
    }
}

TEST_F(LiveView, AClientThatHangsUpDoesNotCancelTheCameraCommand) {
    auto o = open("lv-hangup");
    hangUpDuring(o, kPtzCtrl, "ConnPtzCtrl", R"("channel":1,"func_code":4,"para1":9)");
    // The camera must have received the complete command with all three fields, although its
    // caller was no longer waiting for the answer.
    EXPECT_EQ(requests(o, kPtzCtrl).at(0).json, R"({"channel":1,"func_code":4,"para1":9})");
}

}  // namespace
}  // namespace pellwin::httpc_test
