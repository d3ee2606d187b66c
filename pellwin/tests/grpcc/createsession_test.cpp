// CreateSession over gRPC against the fake cloud account service: the
// request id in the header and the log, the account refusal, factory mode.
#include <gtest/gtest.h>

#include <regex>

#include "fake_cloud.h"
#include "grpc_face.h"

namespace pellwin::controller::grpcc::testing {
namespace {

constexpr const char* kPassword = "grpc-pass-never-logged";

class GrpcCreateSession : public GrpcFace {
protected:
    fake_cloud::FakeCloud cloud{fake_cloud::FakeCloud::Config{}};

    void SetUp() override {
        GrpcFace::SetUp();
        ASSERT_TRUE(cloud.start());
        cloud.addAccount("13800000000", kPassword, "u");
        // The address and CA file are read from the fake service once it is started, and the
        // global configuration then leads account checks to it.
        global::PrivateConf.ApiAddr = cloud.baseUrl();
        global::PrivateConf.CaFile = cloud.caFile();
    }
    void TearDown() override {
        // The gRPC side goes down first, so a call still running there does not lose the account
        // service under it.
        GrpcFace::TearDown();
        cloud.stop();
    }

    // Every field but the password is fixed, and the default is the one registered in SetUp, so a
    // test picks acceptance or refusal by this argument alone.
    static CreateSession::Req Login(const std::string& pass = kPassword) {
        CreateSession::Req req;
        req.set_country_code("CN");
        req.set_user("u");
        req.set_pass(pass);
        req.set_glbs("127.0.0.1");
        req.set_iotgw("127.0.0.1");
        return req;
    }
};

TEST_F(GrpcCreateSession, TheCallersRequestIdIsEchoedAndLogged) {
    CreateSession::Resp resp;
    Headers h;
    // Two req_id entries are sent and the first wins: abc is what the header and the closing line
    // must show.
    auto st = Call<CreateSession::QERpc>(Login(), resp, &h, {{"req_id", "abc"}, {"req_id", "second"}});
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(resp.session_id().size(), 36u);
    EXPECT_TRUE(global::SessionCache.Get(resp.session_id()).ok());
    ASSERT_EQ(h.count("code"), 1u);
    EXPECT_EQ(Header(h, "code"), "0");
    EXPECT_EQ(Header(h, "req_id"), "abc");
    auto lines = Closings(logs, "CreateSession");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->msg, "pprof.");
    EXPECT_EQ(lines[0]->keys, (std::vector<std::string>{"req_id", "code", "method", "call_ms", "ip"}));
    EXPECT_EQ(lines[0]->Str("req_id"), "abc");
    EXPECT_EQ(lines[0]->Str("ip"), "127.0.0.1");
    EXPECT_TRUE(logs.Has("CreateSession info", "debug"));
}

TEST_F(GrpcCreateSession, WithoutARequestIdANewOneIsUsedThroughout) {
    CreateSession::Resp resp;
    Headers h;
    auto st = Call<CreateSession::QERpc>(Login(), resp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    const std::string id = Header(h, "req_id");
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    auto lines = Closings(logs, "CreateSession");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Str("req_id"), id);
    // If the entry were never logged, info would stay empty and differ from the 32 hex digits of
    // id, so the comparison also proves that the line exists.
    std::string info;
    for (const auto& e : Entries(logs))
        if (e->msg == "CreateSession info") info = e->Str("req_id");
    EXPECT_EQ(info, id);
}

TEST_F(GrpcCreateSession, ARefusedAccountGives201WithBothHeaders) {
    CreateSession::Resp resp;
    Headers h;
    auto st = Call<CreateSession::QERpc>(Login("wrong-pass-never-logged"), resp, &h, {{"req_id", "r-201"}});
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNKNOWN);
    EXPECT_EQ(st.error_message(), "code: 201, user: u, pass: ***, not match");
    EXPECT_EQ(Header(h, "code"), "201");
    EXPECT_EQ(Header(h, "req_id"), "r-201");
    auto lines = Closings(logs, "CreateSession");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->msg, "grpc, step: ctrlHandle.PreCall, user: u, pass: ***, not match.");
    // This refused call has a req key in its closing line. That is a second place the password
    // could reach, besides the error text, so every raw line is searched for it.
    EXPECT_EQ(lines[0]->keys, (std::vector<std::string>{"req_id", "code", "method", "call_ms", "req", "ip"}));
    for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find("wrong-pass-never-logged"), std::string::npos);
    // One request means the refusal is taken as final and not tried again.
    EXPECT_EQ(cloud.requests("authuser").size(), 1u);
}

TEST_F(GrpcCreateSession, FactoryModeAsksNoAccount) {
    // Set after the fixture is up and before the call, so the mode has to take effect without a
    // restart. The password is not the account's, and the call passes because authuser is never
    // asked.
    global::PrivateConf.Factory.Enable = true;
    CreateSession::Resp resp;
    Headers h;
    auto st = Call<CreateSession::QERpc>(Login("whatever"), resp, &h);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(Header(h, "code"), "0");
    EXPECT_FALSE(resp.session_id().empty());
    EXPECT_TRUE(cloud.requests("authuser").empty());
}

}  // namespace
}  // namespace pellwin::controller::grpcc::testing
