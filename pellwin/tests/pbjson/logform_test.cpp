// The log form: the logger's secret fields show "[redacted]" in log JSON,
// in the one-line text form and in RpcProf's "in_arg"; the API form keeps
// them.
#include <gtest/gtest.h>

#include "Echo.pb.h"
#include "base/common/common.pb.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"
#include "qerpc/rpcprof.h"

namespace pellwin::pbjson {
namespace {

// The text field is the control: it must stay readable, which shows that redaction picks out
// fields and does not blank the record.
Echo::Req withSecrets() {
    Echo::Req r;
    r.set_text("visible");
    r.set_user_pass("hunter2");
    r.set_signkey("k-123");
    return r;
}

TEST(LogForm, SecretsAreRedactedInLogJson) {
    auto log = ToLogJson(withSecrets()).value();
    EXPECT_NE(log.find(R"("text":"visible")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("user_pass":"[redacted]")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("signkey":"[redacted]")"), std::string::npos) << log;
    // Searching for the values themselves also catches a secret that leaks somewhere other than
    // under its own key.
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find("k-123"), std::string::npos);
    auto api = ToJson(withSecrets()).value();
    EXPECT_NE(api.find(R"("user_pass":"hunter2")"), std::string::npos) << api;
    EXPECT_NE(api.find(R"("signkey":"k-123")"), std::string::npos) << api;
}

// An unset secret is not shown as "[redacted]", which would suggest that one had been set. The
// exact comparison rules out any additional key.
TEST(LogForm, SharedRecordsLeaveAnEmptySecretOut) {
    common::P2PInfo p;
    p.set_outside_ip("1.2.3.4");
    EXPECT_EQ(ToLogJson(p).value(), R"({"outside_ip":"1.2.3.4"})");
}

TEST(LogForm, TheOneLineTextFormRedactsTheSameFields) {
    auto s = String(withSecrets());
    EXPECT_NE(s.find("text: \"visible\""), std::string::npos) << s;
    EXPECT_NE(s.find("user_pass: \"[redacted]\""), std::string::npos) << s;
    EXPECT_NE(s.find("signkey: \"[redacted]\""), std::string::npos) << s;
    EXPECT_EQ(s.find("hunter2"), std::string::npos);
    // The text form goes into a log line, so it must not contain a line feed.
    EXPECT_EQ(s.find('\n'), std::string::npos);
}

TEST(LogForm, RpcProfInArgUsesTheLogForm) {
    // The profiler is handed LogJson as its formatter, and the redaction in its output comes from
    // there.
    auto prof = qerpc::NewRpcProf(100, 100, LogJson);
    auto req = std::make_shared<Echo::Req>(withSecrets());
    prof->HandleErrorCallBack(3, "Echo", Error("refused"), req, 0);
    auto json = prof->Json(prof->GetError());
    // The searched text spans two neighbouring fields, so it also depends on text and user_pass
    // being written next to each other.
    EXPECT_NE(json.find(R"("in_arg":{"text":"visible","user_pass":"[redacted]")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("signkey":"[redacted]")"), std::string::npos) << json;
    EXPECT_EQ(json.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::pbjson
