// The metrics page: the families, their updates from the profile and the
// process, and promtool's reading of the page.
#include <algorithm>

#include "admin_support.h"
#include "promtool.h"
#include "qerpc/rpcprof.h"
#include "support/log_capture.h"
#include "support/taken_port.h"

namespace pellwin::qorvpprof {
namespace {

using testing::Admin;
using testing::SeriesValue;

struct FamilyRow {
    const char* name;
    const char* type;
    const char* help;
};

const FamilyRow kFamilies[] = {
    {"pellora_proc_vmrss", "gauge", "Micro Service Use VmRSS"},
    {"pellora_tcp_count", "gauge", "tcp total count"},
    {"pellora_udp_count", "gauge", "udp total count"},
    {"pellora_rpc_count", "counter", "rpc call success total count"},
    {"pellora_rpc_error_count", "counter", "rpc call error total count"},
    {"pellora_uptime", "counter", "micro service uptime(sec) "},
    {"pellora_usems_min", "gauge", "rpc call time(min)"},
    {"pellora_usems_avg", "gauge", "rpc call time(avg)"},
    {"pellora_usems_max", "gauge", "rpc call time(max)"},
    {"pellora_proc_tasklets", "gauge", "micro service tasklets"},
    {"pellora_localmq_state", "gauge", "localmqd connection state"},
    {"pellora_qemqd_state", "gauge", "qemqd connection state"},
    {"pellora_push_huawei", "gauge", "Huawei Push state"},
    {"pellora_push_xiaomi", "gauge", "XiaoMI Push state"},
    {"pellora_push_oppo", "gauge", "Oppo Push state"},
    {"pellora_push_vivo", "gauge", "Vivo Push state"},
    {"pellora_push_google", "gauge", "Google Push state"},
    {"pellora_push_apple", "gauge", "Apple Push state"},
    {"pellora_pay_weixin", "gauge", "Weixin Pay state"},
    {"pellora_pay_ali", "gauge", "Ali Pay state"},
    {"pellora_pay_stripe", "gauge", "Stripe Pay state"},
    {"pellora_login_weixin", "gauge", "Weixin Login state"},
    {"pellora_login_ali", "gauge", "Ali Login state"},
    {"pellora_login_google", "gauge", "Google Login state"},
    {"pellora_login_fb", "gauge", "Facebook Login state"},
};

// promtool must parse the page; of its lint findings only the ones the
// fixed names cause are accepted.
void expectPromtoolAccepts(const std::string& text) {
    auto v = prometheus::testing::CheckMetrics(text);
    if (!v.ran) GTEST_SKIP() << "/usr/bin/promtool is not installed (Debian package prometheus)";
    ASSERT_NE(v.exitCode, 1) << "promtool could not parse the page:\n" << v.output;
    auto got = v.findings;
    auto want = prometheus::testing::KnownNameFindings();
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << v.output;
}

TEST(Metrics, NoSeriesBeforeTheFirstUpdate) {
    Admin admin;
    admin.Start();
    const auto a = admin.Call("GET", "/metrics");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(a.body.find("pellora_"), std::string::npos) << a.body;
    EXPECT_EQ(admin.adv.Families().Size(), 25u);
}

TEST(Metrics, FamiliesFollowTheProfileAndTheProcess) {
    Admin admin;
    auto prof = qerpc::NewRpcProf(100, 100);
    admin.adv.profHandler = prof;
    admin.Start("cn-east", "pellwin");
    for (int i = 0; i < 4; ++i) prof->HandleProfCallBack("A", 2 + i, 1);
    admin.UpdateOnce();
    const auto first = admin.Metrics();
    ASSERT_EQ(first.size(), 25u);
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(kFamilies[i].name);
        EXPECT_EQ(first[i].name, kFamilies[i].name) << "the table's order";
        EXPECT_EQ(first[i].type, kFamilies[i].type);
        EXPECT_EQ(first[i].help, kFamilies[i].help);
        ASSERT_EQ(first[i].samples.size(), 1u);
        EXPECT_EQ(first[i].samples[0].labels,
                  (std::map<std::string, std::string>{{"micro", "pellwin"}, {"region", "cn-east"}}));
    }
    EXPECT_EQ(SeriesValue(first, "pellora_rpc_count"), 4);
    EXPECT_EQ(SeriesValue(first, "pellora_usems_min"), 2);
    EXPECT_EQ(SeriesValue(first, "pellora_usems_max"), 5);
    EXPECT_GT(SeriesValue(first, "pellora_proc_vmrss"), 0);
    EXPECT_GE(SeriesValue(first, "pellora_proc_tasklets"), 1);
    EXPECT_EQ(SeriesValue(first, "pellora_push_apple"), 0);

    for (int i = 0; i < 6; ++i) prof->HandleProfCallBack("B", 1, 1);
    prof->HandleErrorCallBack(201, "C", std::nullopt, nullptr, 1);
    admin.UpdateOnce();
    admin.UpdateOnce();
    const auto third = admin.Metrics();
    EXPECT_EQ(SeriesValue(third, "pellora_rpc_count"), 10) << "the rises, not the totals, are added";
    EXPECT_EQ(SeriesValue(third, "pellora_rpc_error_count"), 1);
    EXPECT_EQ(SeriesValue(third, "pellora_usems_min"), 1);
    EXPECT_EQ(SeriesValue(third, "pellora_uptime"), SeriesValue(first, "pellora_uptime") + 30)
        << "two periods of 15 s";
    EXPECT_EQ(admin.adv.lastrpcTotal, 10);
    EXPECT_EQ(admin.adv.lasterrrpcTotal, 1);
}

TEST(Metrics, WithoutAProfileTheCallFiguresAreZero) {
    Admin admin;
    admin.Start();
    admin.UpdateOnce();
    const auto m = admin.Metrics();
    for (const char* name : {"pellora_rpc_count", "pellora_rpc_error_count", "pellora_usems_min", "pellora_usems_avg",
                             "pellora_usems_max"})
        EXPECT_EQ(SeriesValue(m, name), 0) << name;
}

TEST(Metrics, PromtoolReadsThePage) {
    Admin admin;
    admin.adv.profHandler = qerpc::NewRpcProf(100, 100);
    admin.Start();
    admin.UpdateOnce();
    expectPromtoolAccepts(admin.Call("GET", "/metrics").body);
}

TEST(Metrics, LabelValuesAreEscapedForPromtool) {
    Admin admin;
    const std::string ms = "pell\"win\\agent\nname";
    admin.Start("re\"gion", ms);
    admin.UpdateOnce();
    const auto m = admin.Metrics();
    ASSERT_EQ(m.size(), 25u);
    EXPECT_EQ(m[0].samples[0].labels.at("micro"), ms);
    EXPECT_EQ(m[0].samples[0].labels.at("region"), "re\"gion");
    expectPromtoolAccepts(admin.Call("GET", "/metrics").body);
}

TEST(Metrics, ATakenPortLeavesTheUpdatesRunningAndLogsNothing) {
    testsupport::TakenPort taken;
    ASSERT_NE(taken.Port(), 0);
    testsupport::LogCapture logs;
    auto clock = std::make_shared<testsupport::ManualClock>();
    PprofAdv adv("127.0.0.1", taken.Port(), clock);
    EXPECT_FALSE(adv.StartProm("eu", "pellwin", 15).ok());
    EXPECT_EQ(adv.Port(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return clock->Entered() == 1; }));
    clock->Advance(std::chrono::seconds(15));
    ASSERT_TRUE(testing::waitUntil([&] { return adv.Updates() == 1; }));
    EXPECT_NE(adv.Families().Gather().find("pellora_uptime{"), std::string::npos);
    adv.Stop();
    EXPECT_TRUE(logs.Lines().empty()) << logs.Lines().front().msg;
}

}  // namespace
}  // namespace pellwin::qorvpprof
