// The request values refused before anything is sent, and the values a
// command sends or returns in its own way.
#include <gtest/gtest.h>

#include "TimeSet.pb.h"
#include "baselib/common/format.h"
#include "logic/lconndirlist.h"
#include "logic/lconnfileadd.h"
#include "logic/lconnflipget.h"
#include "logic/lconnhistorydaylist.h"
#include "logic/lconnhistorydays.h"
#include "logic/lconntimeget.h"
#include "logic/lconntimeset.h"
#include "logic_rig.h"

namespace pellwin::logic::testing {
namespace {

struct CheckCase {
    const char* what;
    uint64_t camId;
    Run run;
    uint64_t code;     // 0: sent
    const char* text;  // the refusal's text
};

std::vector<CheckCase> checkCases() {
    auto dirList = [](int pageSize) {
        return Call(&LConnDirList, Sprintf(R"({"dir_path":"/sd","page_size":%d})", pageSize));
    };
    auto dayList = [](int d, int pageSize) {
        return Call(&LConnHistoryDayList, Sprintf(R"({"channel":1,"day":%d,"page_size":%d})", d, pageSize));
    };
    auto days = [](int year, int month) {
        return Call(&LConnHistoryDays, Sprintf(R"({"channel":1,"year":%d,"month":%d})", year, month));
    };
    auto fileAdd = [](const char* dir, int fileId, int created) {
        return Call(&LConnFileAdd,
                    Sprintf(R"({"dir_path":"%s","file_id":%d,"create_timesec":%d})", dir, fileId, created));
    };
    return {
        {"dir list page size 0", 2703, dirList(0), 102, "pageSize: 0, 取值范围是1-50"},
        {"dir list page size 51", 2703, dirList(51), 102, "pageSize: 51, 取值范围是1-50"},
        {"dir list page size 1", 2703, dirList(1), 0, ""},
        {"dir list page size 50", 2703, dirList(50), 0, ""},
        {"day list page size 0", 2624, dayList(20240101, 0), 102, "pageSize: 0, 取值范围是1-50"},
        {"day list page size 51", 2624, dayList(20240101, 51), 102, "pageSize: 51, 取值范围是1-50"},
        {"day list page size 1", 2624, dayList(20240101, 1), 0, ""},
        {"day list page size 50", 2624, dayList(20240101, 50), 0, ""},
        {"day before the range, page size bad too", 2624, dayList(20000100, 0), 102,
         "day: 20000100 参数不对，必须是类似: 20180101 这样的参数"},
        {"day after the range", 2624, dayList(30000102, 20), 102,
         "day: 30000102 参数不对，必须是类似: 20180101 这样的参数"},
        {"first day", 2624, dayList(20000101, 20), 0, ""},
        {"last day", 2624, dayList(30000101, 20), 0, ""},
        {"month 13", 2623, days(2024, 13), 102, "不正确的month参数: 13"},
        {"month -1", 2623, days(2024, -1), 102, "不正确的month参数: -1"},
        {"month 0, year 1999", 2623, days(1999, 0), 102, "year: 1999 参数不对，必须是类似: 2018 这样的参数"},
        {"year 3001", 2623, days(3001, 5), 102, "year: 3001 参数不对，必须是类似: 2018 这样的参数"},
        {"month 0, year 2000", 2623, days(2000, 0), 0, ""},
        {"month 12, year 3000", 2623, days(3000, 12), 0, ""},
        {"file id 0", 2704, fileAdd("/sd", 0, 9), 104, "dirPath, fileId, createTimesec 存在空值"},
        {"no directory", 2704, fileAdd("", 5, 9), 104, "dirPath, fileId, createTimesec 存在空值"},
        {"no creation time", 2704, fileAdd("/sd", 5, 0), 104, "dirPath, fileId, createTimesec 存在空值"},
        {"file with all three", 2704, fileAdd("/sd", 5, 9), 0, ""},
    };
}

TEST(LogicChecks, RefusedValuesSendNothing) {
    LogicCamera c("cam-checks");
    for (uint64_t id : {2703, 2624, 2623}) c.cam.Answer(id, "{}");
    c.cam.Answer(2704, R"({"code":7})");
    for (const auto& tc : checkCases()) {
        SCOPED_TRACE(tc.what);
        const size_t before = c.cam.RequestCount(tc.camId);
        Outcome out = tc.run(c.ctx, c.did);
        EXPECT_EQ(out.code, tc.code);
        EXPECT_EQ(out.error.value_or(""), tc.text);
        EXPECT_EQ(c.cam.RequestCount(tc.camId), before + (tc.code == 0 ? 1 : 0));
        if (tc.camId == 2704 && tc.code == 0) EXPECT_EQ(out.reply, "code: 7");
        if (tc.code != 0) EXPECT_EQ(out.reply, "");
    }
}

TEST(LogicChecks, DaylightSavingGoesAsAFlag) {
    LogicCamera c("cam-time");
    c.cam.Answer(2631, "{}");
    // Only 1 sets the flag.
    for (auto [dst, flag] : {std::pair{1, 1}, std::pair{2, 0}, std::pair{0, 0}, std::pair{-1, 0}}) {
        SCOPED_TRACE(dst);
        Outcome out = Call(&LConnTimeSet, Sprintf(R"({"channel":1,"now_time":5,"dst":%d})", dst))(c.ctx, c.did);
        ASSERT_EQ(out.code, 0u) << out.error.value_or("");
        TimeSet::Req sent;
        const Bytes p = c.cam.Requests(2631).back().frame.payload;
        ASSERT_TRUE(sent.ParseFromArray(p.data(), static_cast<int>(p.size())));
        EXPECT_EQ(sent.dst(), flag);
    }
    // Any flag the camera sets reads as 1.
    for (auto [flag, dst] : {std::pair{3, "dst: 1"}, std::pair{1, "dst: 1"}, std::pair{0, ""}}) {
        SCOPED_TRACE(flag);
        c.cam.Answer(2632, Sprintf(R"({"dst":%d})", flag));
        Outcome out = Call(&LConnTimeGet, R"({"channel":1})")(c.ctx, c.did);
        ASSERT_EQ(out.code, 0u) << out.error.value_or("");
        EXPECT_EQ(out.reply, dst);
    }
}

TEST(LogicChecks, AConnectionGoneAfterThePreCheckIsNoConnection) {
    LogicCamera c("cam-gone");
    c.cam.Answer(2649, R"({"flip":1})");
    ASSERT_EQ(Call(&LConnFlipGet, R"({"channel":1})")(c.ctx, c.did).code, 0u);
    // The close takes the entry out of the table between pre-check and logic.
    ASSERT_TRUE(c.cam.link->Close().ok());
    global::ConnectionCache.Remove(global::ConnKey("user-1", c.did));
    Outcome out = Call(&LConnFlipGet, R"({"channel":1})")(c.ctx, c.did);
    EXPECT_EQ(out.code, 15100u);
    EXPECT_EQ(out.error.value_or(""), "did: cam-gone, 没有发现连接");
    EXPECT_EQ(out.reply, "");
    // A context without a session finds no connection either.
    Outcome bare = Call(&LConnFlipGet, R"({"channel":1})")(qorvtx::Context::Background(), c.did);
    EXPECT_EQ(bare.code, 15100u);
}

TEST(LogicChecks, AnUndecodableAnswerFailsTheCameraClientCall) {
    LogicCamera c("cam-garbage");
    qerpc_peer::Reply garbage;
    garbage.payload = Bytes{0xFF, 0xFF, 0xFF};
    c.cam.cam().Script(2703, garbage);
    Outcome out = Call(&LConnDirList, R"({"dir_path":"/sd","page_size":20})")(c.ctx, c.did);
    EXPECT_EQ(out.code, 49u);
    EXPECT_EQ(out.error.value_or("").rfind("DirList.QECall(), ", 0), 0u) << out.error.value_or("");
    EXPECT_EQ(out.reply, "");
    // The connection serves the next command.
    c.cam.Answer(2703, R"({"total":3})");
    Outcome next = Call(&LConnDirList, R"({"dir_path":"/sd","page_size":20})")(c.ctx, c.did);
    EXPECT_EQ(next.code, 0u) << next.error.value_or("");
    EXPECT_EQ(next.reply, "total: 3");
}

}  // namespace
}  // namespace pellwin::logic::testing
