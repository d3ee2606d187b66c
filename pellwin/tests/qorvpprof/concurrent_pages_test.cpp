// Pages read while eight threads feed the profile and the metrics update:
// every failed call is shown exactly once and the totals add up.
#include <rapidjson/document.h>

#include <thread>
#include <vector>

#include "admin_support.h"
#include "qerpc/rpcprof.h"

namespace pellwin::qorvpprof {
namespace {

using testing::Admin;

int64_t callsIn(const std::string& body) {
    rapidjson::Document d;
    d.Parse(body.c_str());
    if (!d.IsObject()) return -1;
    return d.HasMember("calls") ? static_cast<int64_t>(d["calls"].Size()) : 0;
}

TEST(ConcurrentPages, ReadersSeeConsistentCopies) {
    constexpr int kFeeders = 8;
    constexpr int kCalls = 40;
    constexpr int kErrors = 10;  // 80 in all: the error queue (100) never overwrites
    Admin admin;
    auto prof = qerpc::NewRpcProf(100, 100);
    admin.adv.profHandler = prof;
    admin.Start();

    std::atomic<int> feedersDone{0};
    std::vector<std::thread> feeders;
    for (int t = 0; t < kFeeders; ++t)
        feeders.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                prof->HandleProfCallBack("Feed" + std::to_string(t), i % 5, 1);
                if (i % (kCalls / kErrors) == 0) prof->HandleErrorCallBack(201, "Fail", std::nullopt, nullptr, 1);
            }
            ++feedersDone;
        });

    int64_t errorsShown = 0;
    int reads = 0;
    while (feedersDone.load() < kFeeders || reads < 4) {
        const auto e = admin.Call("GET", "/healthcheck/error");
        ASSERT_EQ(e.status, 200);
        const int64_t n = callsIn(e.body);
        ASSERT_GE(n, 0) << e.body;
        errorsShown += n;
        ASSERT_EQ(admin.Call("GET", "/healthcheck/prof").status, 200);
        ASSERT_EQ(admin.Call("GET", "/healthcheck/info").status, 200);
        admin.UpdateOnce();
        ASSERT_EQ(admin.Call("GET", "/metrics").status, 200);
        ++reads;
    }
    for (auto& f : feeders) f.join();
    errorsShown += callsIn(admin.Call("GET", "/healthcheck/error").body);
    EXPECT_EQ(errorsShown, kFeeders * kErrors);

    rapidjson::Document d;
    const auto info = admin.Call("GET", "/healthcheck/info");
    d.Parse(info.body.c_str());
    ASSERT_TRUE(d.IsObject()) << info.body;
    EXPECT_EQ(d["total_rpc"].GetInt64(), kFeeders * (kCalls + kErrors));

    admin.UpdateOnce();
    const auto m = admin.Metrics();
    EXPECT_EQ(testing::SeriesValue(m, "pellora_rpc_count"), kFeeders * kCalls);
    EXPECT_EQ(testing::SeriesValue(m, "pellora_rpc_error_count"), kFeeders * kErrors);
}

}  // namespace
}  // namespace pellwin::qorvpprof
