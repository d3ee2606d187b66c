// The runner's admin listener and service report: the pages over a real
// failed command, a taken admin port, and the report interval.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "httpserver/http_client.h"
#include "runner_support.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/taken_port.h"
#include "testsupport/wait.h"

namespace pellwin::rpcmultiserv {
namespace {

using namespace testing;
using ostrel::testsupport::waitUntil;
using testsupport::LogCapture;

svc::PublicConf adminOn(int64_t port, int64_t reportInterval = 0) {
    svc::PublicConf pub;
    pub.AdminProf = true;
    pub.AdminPort = port;
    pub.ReportInterval = reportInterval;
    return pub;
}

rapidjson::Document json(const std::string& body) {
    rapidjson::Document d;
    d.Parse(body.c_str());
    return d;
}

TEST(PprofInit, PagesShowTheRunnersFiguresAndAFailedCallOnce) {
    const uint16_t port = FreePort();
    Runner r({Lis(Uri("tcp", port))}, {}, adminOn(0));
    auto prof = qerpc::NewRpcProf(100, 100);
    r.ms->SetRpcProf(prof);
    r.ms->SetMsVer("2.1.0");
    r.ms->SetGitHash("0badc0de");
    r.ms->SetPprofClock(std::make_shared<testsupport::ManualClock>());
    // An account check that fails, the way session creation answers it.
    r.ctl->onReq = [](const qerpc::RPCConnPtr& c, packets::CmdPacket& p, const qerpctest::Req&) -> Status {
        p.Code = 201;
        (void)qerpc::WriteResp(*c, p, nullptr);
        return Error("account check failed");
    };
    ASSERT_TRUE(r.ms->Start().ok());
    ASSERT_NE(r.ms->Pprof(), nullptr);
    const uint16_t admin = r.ms->Pprof()->Port();
    ASSERT_NE(admin, 0);

    StreamClient c;
    ASSERT_TRUE(c.Connect("tcp", port)) << c.error;
    auto req = testsupport::MakeReq("login");
    req.set_user_pass("hunter2");
    ASSERT_TRUE(c.c.SendCmd({kTestCmd, 1, Encode(req)}, testsupport::RunKey()));
    auto answer = c.c.ReadPacket(std::chrono::seconds(10), testsupport::RunKey());
    ASSERT_TRUE(answer.ok());
    ASSERT_TRUE(waitUntil([&] { return prof->GetProfNotCalls().ErrCount == 1; }));

    testsupport::HttpClient http(admin);
    const auto first = http.Call("GET", "/healthcheck/error");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body.find("hunter2"), std::string::npos) << first.body;
    auto d = json(first.body);
    ASSERT_TRUE(d.IsObject()) << first.body;
    ASSERT_EQ(d["calls"].Size(), 1u);
    EXPECT_EQ(d["calls"][0]["code"].GetInt64(), 201);
    EXPECT_STREQ(d["calls"][0]["method"].GetString(), "RunnerEcho");
    EXPECT_STREQ(d["calls"][0]["in_arg"]["text"].GetString(), "login");
    EXPECT_STREQ(d["calls"][0]["in_arg"]["user_pass"].GetString(), "");
    EXPECT_EQ(d["err_count"].GetInt64(), 1);

    const auto second = http.Call("GET", "/healthcheck/error");
    d = json(second.body);
    ASSERT_TRUE(d.IsObject()) << second.body;
    EXPECT_FALSE(d.HasMember("calls"));
    EXPECT_EQ(d["err_count"].GetInt64(), 1);

    const auto info = http.Call("GET", "/healthcheck/info");
    EXPECT_EQ(info.header("content-type"), "text/json; charset=utf-8");
    d = json(info.body);
    ASSERT_TRUE(d.IsObject()) << info.body;
    EXPECT_EQ(d["total_tcp"].GetInt64(), 1) << "the one client";
    EXPECT_FALSE(d.HasMember("total_udp")) << "zero keys are left out";
    EXPECT_EQ(d["total_rpc"].GetInt64(), 1);
    EXPECT_STREQ(d["micro_ver"].GetString(), "2.1.0");
    EXPECT_STREQ(d["git_hash"].GetString(), "0badc0de");
    EXPECT_EQ(http.Call("POST", "/health").body,
              "{\n  \"result\": 1,\n  \"error_msg\": \"not call func:  SetHealth() \",\n  \"items\": []\n}");
    EXPECT_EQ(http.Call("GET", "/healthcheck/conf").body, "not set confcb.");
    EXPECT_EQ(http.Call("GET", "/health/x").status, 404);
}

TEST(PprofInit, AdminProfOffOpensNoListener) {
    Runner r({Lis(Uri("tcp", FreePort()))});
    ASSERT_TRUE(r.ms->Start().ok());
    EXPECT_EQ(r.ms->Pprof(), nullptr);
}

TEST(PprofInit, ATakenAdminPortLeavesTheAgentStarting) {
    testsupport::TakenPort taken;
    ASSERT_NE(taken.Port(), 0);

    LogCapture logs;
    const uint16_t port = FreePort();
    auto clock = std::make_shared<testsupport::ManualClock>();
    Runner r({Lis(Uri("tcp", port))}, {}, adminOn(taken.Port()));
    r.ms->SetPprofClock(clock);
    ASSERT_TRUE(r.ms->Start().ok());
    ASSERT_NE(r.ms->Pprof(), nullptr);
    EXPECT_EQ(r.ms->Pprof()->Port(), 0) << "no pages";
    StreamClient c;
    ASSERT_TRUE(c.Connect("tcp", port)) << c.error;
    EXPECT_TRUE(c.Heartbeat()) << "the agent serves";
    ASSERT_TRUE(waitUntil([&] { return clock->Entered() == 1; }));
    clock->Advance(std::chrono::seconds(15));
    ASSERT_TRUE(waitUntil([&] { return r.ms->Pprof()->Updates() == 1; })) << "the update task runs";
    // Nothing tells of the admin listener: no warning, no error, no line
    // naming its port.
    EXPECT_EQ(logs.Count("", "warn"), 0);
    EXPECT_EQ(logs.Count("", "error"), 0);
    EXPECT_EQ(logs.Count(std::to_string(taken.Port())), 0);
}

TEST(PprofInit, TheReportFollowsItsInterval) {
    for (int64_t interval : {0, 9, 10}) {
        SCOPED_TRACE(interval);
        LogCapture logs;
        auto clock = std::make_shared<testsupport::ManualClock>();
        svc::PublicConf pub;
        pub.ReportInterval = interval;
        Runner r({Lis(Uri("tcp", FreePort()))}, {}, pub);
        r.ms->SetPprofClock(clock);
        ASSERT_TRUE(r.ms->Start().ok());
        const int64_t rounds = interval >= 10 ? 3 : 0;
        if (rounds == 0) {
            clock->Advance(std::chrono::seconds(60));
            EXPECT_EQ(clock->Entered(), 0) << "no timer is armed";
        }
        for (int64_t k = 1; k <= rounds; ++k) {
            ASSERT_TRUE(waitUntil([&] { return clock->Entered() == k; }));
            clock->Advance(std::chrono::seconds(9));
            EXPECT_EQ(logs.Count("HeapAlloc: "), k - 1);
            clock->Advance(std::chrono::seconds(1));
            ASSERT_TRUE(logs.WaitFor("HeapAlloc: ", std::chrono::seconds(10), static_cast<int>(k), "info"));
        }
        EXPECT_EQ(logs.Count("HeapAlloc: "), rounds);
        if (rounds) {
            const std::string line = logs.Matching("HeapAlloc: ").back().msg;
            EXPECT_NE(line.find("(KB), VmRSS: "), std::string::npos) << line;
            EXPECT_NE(line.find(", tcp count: 0, udp count: 0."), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace pellwin::rpcmultiserv
