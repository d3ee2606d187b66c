// Command profiling: figures, queue sizes, JSON omissions, copies and the
// blanked request copies of failed calls.
#include "qerpc/rpcprof.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <thread>

#include "proto/echo.pb.h"

namespace pellwin::qerpc {
namespace {

// A small JSON form of the test request, standing in for the agent codec.
std::string reqJson(const google::protobuf::Message& m) {
    const auto& r = static_cast<const qerpctest::Req&>(m);
    return "{\"text\":\"" + r.text() + "\",\"user_pass\":\"" + r.user_pass() + "\",\"inner_password\":\"" +
           r.inner().password() + "\"}";
}

TEST(RpcProf, SizesOutsideTheRangeBecome100) {
    struct Row {
        int prof, err, wantProf, wantErr;
    };
    for (const Row& row : {Row{50, 2000, 100, 100}, Row{1000, 100, 1000, 100}, Row{100, 1000, 100, 1000}}) {
        RpcProf p(row.prof, row.err);
        for (int i = 0; i < 1200; ++i) {
            p.HandleProfCallBack("m", i, 0);
            p.HandleErrorCallBack(3, "m", std::nullopt, nullptr, 0);
        }
        EXPECT_EQ(static_cast<int>(p.GetProf().Calls.size()), row.wantProf);
        EXPECT_EQ(static_cast<int>(p.GetError().Calls.size()), row.wantErr);
    }
}

TEST(RpcProf, Figures) {
    RpcProf p(100, 100);
    for (int ms : {30, 10, 20}) p.HandleProfCallBack("Echo", ms, 0);
    auto s = p.GetProfNotCalls();
    EXPECT_EQ(s.Min, 10);
    EXPECT_EQ(s.Max, 30);
    EXPECT_EQ(s.Avg, 20);
    EXPECT_EQ(s.Count, 3);
    EXPECT_EQ(s.ErrCount, 0);
    EXPECT_EQ(p.Json(s), R"({"min":10,"avg":20,"max":30,"count":3})");

    RpcProf zero(100, 100);
    zero.HandleProfCallBack("Echo", 0, 1);
    auto z = zero.GetProf();
    EXPECT_EQ(z.Min, 0);
    EXPECT_EQ(z.Max, 0);
    EXPECT_EQ(z.Avg, 0);
    ASSERT_EQ(z.Calls.size(), 1u);
    std::string json = zero.Json(z);
    EXPECT_EQ(json.find("\"min\""), std::string::npos) << json;
    rapidjson::Document d;
    d.Parse(json.c_str());
    ASSERT_TRUE(d.IsObject());
    EXPECT_EQ(d["count"].GetInt(), 1);
    const auto& call = d["calls"][0];
    EXPECT_STREQ(call["method"].GetString(), "Echo");
    EXPECT_EQ(call["rpc_type"].GetInt(), 1);
    EXPECT_GT(call["utc_sec"].GetInt64(), 1600000000);
    EXPECT_FALSE(call.HasMember("use_ms"));
    EXPECT_FALSE(call.HasMember("code"));
}

TEST(RpcProf, QueueKeepsTheLastAndHandsEachOnce) {
    RpcProf p(100, 100);
    for (int i = 0; i < 150; ++i) p.HandleProfCallBack("m", i, 0);
    auto first = p.GetProf();
    ASSERT_EQ(first.Calls.size(), 100u);
    EXPECT_EQ(first.Calls.front().UseMS, 50);
    EXPECT_EQ(first.Calls.back().UseMS, 149);
    EXPECT_EQ(first.Count, 150);
    EXPECT_TRUE(p.GetProf().Calls.empty());
    EXPECT_EQ(p.Json(ProfInfo{}), "{}");
}

TEST(RpcProf, ErrorEntries) {
    RpcProf p(100, 100, reqJson);
    p.HandleErrorCallBack(3, "Echo", std::nullopt, nullptr, 0);
    p.HandleErrorCallBack(4, "Echo", Error("handler said no"), nullptr, 0);
    auto e = p.GetError();
    EXPECT_EQ(e.ErrCount, 2);
    EXPECT_EQ(e.Count, 0);
    ASSERT_EQ(e.Calls.size(), 2u);
    std::string json = p.Json(e);
    rapidjson::Document d;
    d.Parse(json.c_str());
    ASSERT_TRUE(d.IsObject()) << json;
    EXPECT_FALSE(d["calls"][0].HasMember("error_msg"));
    EXPECT_FALSE(d["calls"][0].HasMember("in_arg"));
    EXPECT_EQ(d["calls"][0]["code"].GetInt(), 3);
    EXPECT_STREQ(d["calls"][1]["error_msg"].GetString(), "handler said no");
}

TEST(RpcProf, AnErrorEchoingALongValueIsKeptBounded) {
    RpcProf p(100, 100, reqJson);
    const std::string text = "session_id " + std::string(1 << 20, 's') + " not found";
    p.HandleErrorCallBack(4, "Echo", Error(text), nullptr, 0);
    auto e = p.GetError();
    ASSERT_EQ(e.Calls.size(), 1u);
    const std::string& kept = e.Calls[0].ErrorMsg;
    EXPECT_LE(kept.size(), 1024u + 32u);
    EXPECT_EQ(kept.rfind("session_id ssss", 0), 0u);
    EXPECT_NE(kept.find("...(" + std::to_string(text.size()) + " bytes)"), std::string::npos);
}

TEST(RpcProf, FailedRequestIsKeptWithItsSecretsBlank) {
    RpcProf p(100, 100, reqJson);
    auto req = std::make_shared<qerpctest::Req>();
    req->set_text("visible");
    req->set_user_pass("s3cret");
    req->mutable_inner()->set_password("inner-secret");
    req->mutable_inner()->set_name("kept");
    req->add_list()->set_password("listed-secret");
    p.HandleErrorCallBack(5, "Echo", Error("bad"), req, 0);
    EXPECT_EQ(req->user_pass(), "s3cret");  // the caller's request is untouched

    auto e = p.GetError();
    ASSERT_EQ(e.Calls.size(), 1u);
    const auto& kept = static_cast<const qerpctest::Req&>(*e.Calls[0].InArg);
    EXPECT_EQ(kept.text(), "visible");
    EXPECT_EQ(kept.user_pass(), "");
    EXPECT_EQ(kept.inner().password(), "");
    EXPECT_EQ(kept.inner().name(), "kept");
    EXPECT_EQ(kept.list(0).password(), "");
    std::string json = p.Json(e);
    EXPECT_EQ(json.find("secret"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("in_arg":{"text":"visible")"), std::string::npos) << json;
}

TEST(RpcProf, SummariesAreCopies) {
    RpcProf p(100, 100);
    p.HandleProfCallBack("a", 1, 0);
    p.HandleErrorCallBack(2, "b", std::nullopt, nullptr, 0);
    auto prof = p.GetProf();
    auto err = p.GetError();
    ASSERT_EQ(prof.Calls.size(), 1u);
    EXPECT_EQ(prof.Calls[0].Method, "a");
    ASSERT_EQ(err.Calls.size(), 1u);
    EXPECT_EQ(err.Calls[0].Method, "b");
    EXPECT_TRUE(p.GetProfNotCalls().Calls.empty());
}

TEST(RpcProf, ConcurrentReportsAndReads) {
    RpcProf p(1000, 1000);
    constexpr int kThreads = 8, kEach = 2000;
    std::atomic<long> taken{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            auto s = p.GetProf();
            taken += static_cast<long>(s.Calls.size());
            EXPECT_LE(s.Min, s.Avg);
            EXPECT_LE(s.Avg, s.Max);
            (void)p.GetError();
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                p.HandleProfCallBack("m", 1 + (i + t) % 7, 0);
                if (i % 10 == 0) p.HandleErrorCallBack(1, "m", std::nullopt, nullptr, 0);
            }
        });
    }
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    auto s = p.GetProf();
    EXPECT_EQ(s.Count, kThreads * kEach);
    EXPECT_EQ(s.ErrCount, kThreads * kEach / 10);
    EXPECT_EQ(s.Min, 1);
    EXPECT_EQ(s.Max, 7);
    EXPECT_LE(taken.load() + static_cast<long>(s.Calls.size()), static_cast<long>(kThreads * kEach));
}

}  // namespace
}  // namespace pellwin::qerpc
