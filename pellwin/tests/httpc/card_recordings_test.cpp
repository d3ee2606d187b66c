// Card recordings over the HTTP routes: the plan, the days of a month, a
// day's recordings page by page, thumbnails, playback and deletion reach the
// camera with the request's values unchanged; refused values send nothing;
// a camera's refusal or silence answers 49 on every route.
#include <thread>

#include "camera_endpoints.h"

namespace pellwin::httpc_test {
namespace {

constexpr uint64_t kPlanSet = 2621, kPlanGet = 2622, kDays = 2623, kDayList = 2624, kPlay = 2625, kPause = 2626,
                   kThumGet = 2627, kDel = 2628;

class CardRecordings : public CameraEndpoints {};

TEST_F(CardRecordings, EachRouteCarriesItsValuesToTheCameraAndBack) {
    const std::vector<CommandCase> rows = {
        // Time tasks leave out what is zero: a span from second 0, enable 0.
        {"ConnHistoryPlanSet",
         R"("channel":1,"record_type":2,"tt":[{"week_day":[1,7],"time":[{"start_sec":0,"end_sec":3600}],"enable":1}],"enable":1)",
         kPlanSet, "{}", R"({"channel":1,"record_type":2,"tt":[{"week_day":[1,7],"time":[{"end_sec":3600}],"enable":1}],"enable":1})",
         "{}"},
        {"ConnHistoryPlanGet", R"("channel":1)", kPlanGet,
         R"({"record_type":2,"tt":[{"time":[{"start_sec":0,"end_sec":60}],"enable":0},{"days":[5]}],"enable":0})",
         R"({"channel":1})", R"({"record_type":2,"tt":[{"time":[{"end_sec":60}]},{"days":[5]}],"enable":0})"},
        {"ConnHistoryPlanGet", "", kPlanGet, "{}", "{}", R"({"record_type":0,"tt":null,"enable":0})"},
        {"ConnHistoryDays", R"("channel":1,"year":2026,"month":12)", kDays, R"({"total":2,"days":[3,28]})",
         R"({"channel":1,"year":2026,"month":12})", R"({"total":2,"days":[3,28]})"},
        {"ConnHistoryDays", R"("year":2026)", kDays, "{}", R"({"year":2026})", R"({"total":0,"days":null})"},
        // The camera's per-record channel and lock flag stay with it.
        {"ConnHistoryDayList",
         R"("channel":1,"day":20261228,"page":2,"page_size":10,"order":1,"start_time":1766880000,"history_type":[1,4],"rtype":3)",
         kDayList,
         R"({"total":7,"historys":[{"channel":1,"start_time":1766880000,"length":60,"file_id":11,"thum_fid":12,"history_type":1,"lock":1}],)"
         R"("history_range":[{"channel":1,"start_time":1766880000,"length":600,"history_type":4}]})",
         R"({"channel":1,"day":20261228,"page":2,"page_size":10,"order":1,"start_time":1766880000,"history_type":[1,4],"rtype":3})",
         R"({"total":7,"historys":[{"start_time":1766880000,"length":60,"file_id":11,"thum_fid":12,"history_type":1}],)"
         R"("history_range":[{"start_time":1766880000,"length":600,"history_type":4}]})"},
        {"ConnHistoryDayList", R"("day":20261228,"page_size":1)", kDayList, R"({"total":0})",
         R"({"day":20261228,"page_size":1})", R"({"total":0,"historys":null,"history_range":null})"},
        {"ConnHistoryThumGet", R"("channel":1,"thum_fid":12)", kThumGet, R"({"thum_fid":12,"thum_body":"/9j/2Q=="})",
         R"({"channel":1,"thum_fid":12})", R"({"thum_fid":12,"thum_body":"/9j/2Q=="})"},
        {"ConnHistoryThumGet", R"("thum_fid":13)", kThumGet, R"({"thum_fid":13})", R"({"thum_fid":13})",
         R"({"thum_fid":13,"thum_body":null})"},
        // The render value stays 0 whatever the camera says.
        {"ConnHistoryPlay", R"("channel":1,"file_id":11,"start_time":1766880030)", kPlay,
         R"({"code":0,"fps":25,"codec":101,"rate":16000,"bit":16,"track":1,"render":3})",
         R"({"channel":1,"file_id":11,"start_time":1766880030})",
         R"({"code":0,"codec":101,"rate":16000,"bit":16,"track":1,"render":0})"},
        {"ConnHistoryPause", R"("channel":1,"file_id":11)", kPause, "{}", R"({"channel":1,"file_id":11})", "{}"},
        {"ConnHistoryDel", R"("channel":1,"file_id":[11,18446744073709551615])", kDel, "{}",
         R"({"channel":1,"file_id":[11,18446744073709551615]})", "{}"},
        {"ConnHistoryDel", R"("channel":1)", kDel, "{}", R"({"channel":1})", "{}"},
    };
    runCases(open("cr-rows"), rows);
}

TEST_F(CardRecordings, ValuesOutOfRangeAreRefusedAndSendNothing) {
    const std::string monthText = "不正确的month参数: %d";
    const std::string yearText = "year: %d 参数不对，必须是类似: 2018 这样的参数";
    const std::string dayText = "day: %d 参数不对，必须是类似: 20180101 这样的参数";
    const std::string pageText = "pageSize: %d, 取值范围是1-50";
    const struct {
        const char* command;
        const char* more;
        std::string refusal;  // empty: reaches the camera
    } rows[] = {
        {"ConnHistoryDays", R"("year":2026,"month":0)", ""},
        {"ConnHistoryDays", R"("year":2026,"month":12)", ""},
        {"ConnHistoryDays", R"("year":2026,"month":13)", Sprintf(monthText, 13)},
        {"ConnHistoryDays", R"("year":2026,"month":-1)", Sprintf(monthText, -1)},
        {"ConnHistoryDays", R"("year":2000,"month":1)", ""},
        {"ConnHistoryDays", R"("year":3000,"month":1)", ""},
        {"ConnHistoryDays", R"("year":1999,"month":1)", Sprintf(yearText, 1999)},
        {"ConnHistoryDays", R"("year":3001,"month":1)", Sprintf(yearText, 3001)},
        {"ConnHistoryDays", R"("year":1999,"month":13)", Sprintf(monthText, 13)},
        {"ConnHistoryDayList", R"("day":20000101,"page_size":10)", ""},
        {"ConnHistoryDayList", R"("day":30000101,"page_size":10)", ""},
        {"ConnHistoryDayList", R"("day":20000100,"page_size":10)", Sprintf(dayText, 20000100)},
        {"ConnHistoryDayList", R"("day":30000102,"page_size":10)", Sprintf(dayText, 30000102)},
        {"ConnHistoryDayList", R"("day":20261228,"page_size":1)", ""},
        {"ConnHistoryDayList", R"("day":20261228,"page_size":50)", ""},
        {"ConnHistoryDayList", R"("day":20261228,"page_size":0)", Sprintf(pageText, 0)},
        {"ConnHistoryDayList", R"("day":20261228,"page_size":51)", Sprintf(pageText, 51)},
        {"ConnHistoryDayList", R"("day":1,"page_size":51)", Sprintf(dayText, 1)},
    };
    auto o = open("cr-values");
    answer(o, kDays, "{}");
    answer(o, kDayList, "{}");
    Client c(agent());
    for (const auto& row : rows) {
        SCOPED_TRACE(Sprintf("%s %s", row.command, row.more));
        const size_t before = commandsReceived(o);
        const Envelope e = c.Command(row.command, body(o, row.more));
        if (row.refusal.empty()) {
            EXPECT_EQ(e.result, 0u) << e.errorMsg;
            EXPECT_EQ(commandsReceived(o), before + 1);
            continue;
        }
        EXPECT_EQ(e.result, 102u);
        EXPECT_EQ(e.errorMsg, row.refusal);
        EXPECT_EQ(e.body, R"("")");
        EXPECT_EQ(commandsReceived(o), before);
        // The connection is looked up first.
        const Envelope elsewhere = c.Command(
            row.command, Sprintf(R"({"session_id":"%s","did":"cr-elsewhere",%s})", o.sid, row.more));
        EXPECT_EQ(elsewhere.result, 15100u);
    }
}

TEST_F(CardRecordings, ARefusingOrSilentCameraAnswers49OnEveryRoute) {
    auto o = open("cr-fail");
    Client c(agent());
    const struct {
        const char* command;
        const char* more;
        uint64_t camId;
        const char* lead;  // before the camera's own part
    } rows[] = {
        {"ConnHistoryPlanSet", R"("channel":1)", kPlanSet, ""},
        {"ConnHistoryPlanGet", R"("channel":1)", kPlanGet, ""},
        {"ConnHistoryDays", R"("year":2026,"month":1)", kDays, ""},
        {"ConnHistoryDayList", R"("day":20261228,"page_size":5)", kDayList, ""},
        {"ConnHistoryDel", R"("file_id":[1])", kDel, ""},
        {"ConnHistoryThumGet", R"("channel":1,"thum_fid":12)", kThumGet, "conn.HistoryThumGet(1, 12), "},
        {"ConnHistoryPlay", R"("channel":1,"file_id":11)", kPlay, "conn.HistoryPlay(1, 11), "},
        {"ConnHistoryPause", R"("channel":1,"file_id":11)", kPause, "conn.HistoryPause(1, 11), "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        const std::string cmd = std::string(r.command).substr(4);
        answer(o, r.camId, "{}", 5);
        const Envelope refused = c.Command(r.command, body(o, r.more));
        EXPECT_EQ(refused.result, 49u) << "a refusal is no success with empty values";
        EXPECT_EQ(refused.errorMsg, Sprintf("%s%s, Code: 5", r.lead, cmd));
        EXPECT_EQ(refused.body, R"("")");
    }
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        expectSilentCall(o, r.camId, r.command, r.more,
                         Sprintf("%s%s.QECall(), ", r.lead, std::string(r.command).substr(4)));
    }
}

TEST_F(CardRecordings, ConcurrentThumbnailsOnOneConnectionGetTheirOwnPictures) {
    auto o = open("cr-thumbs");
    // The picture of thumbnail n is n bytes of n, answered after a delay
    // that makes later requests overtake earlier ones.
    o.cam->SetAnswerer([](const qerpc_peer::Frame& f) -> std::optional<qerpc_peer::Reply> {
        if (f.cmdId != kThumGet) return std::nullopt;
        std::string json, error;
        if (!qerpc_peer::CommandJson(kThumGet, false, f.payload, json, error)) return std::nullopt;
        const auto at = json.find("\"thum_fid\":");
        const int n = at == std::string::npos ? 0 : std::atoi(json.c_str() + at + 11);
        qerpc_peer::Reply r;
        r.delayMs = (37 * n) % 50;
        Bytes payload;
        const std::string b64 = Base64(Bytes(static_cast<size_t>(n), static_cast<uint8_t>(n)));
        if (!qerpc_peer::CommandWire(kThumGet, true, Sprintf(R"({"thum_fid":%d,"thum_body":"%s"})", n, b64), payload,
                                     error))
            return std::nullopt;
        r.payload = payload;
        return r;
    });
    constexpr int kCallers = 32;
    std::vector<Envelope> got(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i)
        callers.emplace_back([&, i] {
            Client c(agent());
            got[i] = c.Command("ConnHistoryThumGet", body(o, Sprintf(R"("thum_fid":%d)", i + 1)));
        });
    for (auto& t : callers) t.join();
    o.cam->SetAnswerer(nullptr);
    for (int i = 0; i < kCallers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].result, 0u) << got[i].errorMsg;
        EXPECT_EQ(got[i].body, Sprintf(R"({"thum_fid":%d,"thum_body":"%s"})", i + 1,
                                      Base64(Bytes(static_cast<size_t>(i + 1), static_cast<uint8_t>(i + 1)))));
    }
}

TEST_F(CardRecordings, AClientThatHangsUpDoesNotCancelTheDayList) {
    hangUpDuring(open("cr-hangup"), kDayList, "ConnHistoryDayList", R"("day":20261228,"page_size":5)");
}

}  // namespace
}  // namespace pellwin::httpc_test
