// What the tests of the command endpoints share: one agent for the whole
// program, a keep-alive client that carries the token, and the marker that
// tells when every line of the requests before it has been written.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controller/commandtable.h"
#include "httpserver/http_client.h"
#include "support/agent_under_test.h"
#include "support/log_capture.h"
#include "support/test_command.h"
#include "testsupport/wait.h"

namespace pellwin::httpc_test {

using testsupport::AgentUnderTest;
using testsupport::Answer;
using testsupport::Envelope;
using testsupport::HttpClient;
using testsupport::LogCapture;
using testsupport::LogRecord;
using testsupport::ParseEnvelope;

// One connection; each request carries the agent's token.
class Client {
public:
    explicit Client(AgentUnderTest& agent) : agent_(agent), http_(agent.Port()) {}

    Answer Call(const std::string& method, const std::string& target, const std::string& body = "",
                testsupport::Headers headers = {}) {
        headers.emplace_back("X-Pellwin-Token", agent_.Token());
        return http_.Call(method, target, headers, body);
    }
    Answer Post(const std::string& command, const std::string& body, testsupport::Headers headers = {}) {
        headers.emplace_back("Content-Type", "application/json");
        return Call("POST", controller::HttpRoute(command), body, std::move(headers));
    }
    Envelope Command(const std::string& command, const std::string& body, testsupport::Headers headers = {}) {
        const Answer a = Post(command, body, std::move(headers));
        EXPECT_EQ(a.status, 200) << command << " " << a.body;
        return ParseEnvelope(a.body);
    }
    // Every line of the requests sent on this connection so far is written
    // once the marker request's own closing line is: the connection serves
    // its requests, and what follows each, in turn.
    bool Marker(const LogCapture& logs) {
        const int before = markers(logs);
        const Answer a = Post("DetectNetwork", R"({"session_id":"marker"})");
        if (a.status != 200) return false;
        return ostrel::testsupport::waitUntil([&] { return markers(logs) > before; });
    }
    HttpClient& Http() { return http_; }

private:
    static int markers(const LogCapture& logs) {
        int n = 0;
        for (const auto& r : logs.Records("http, pprof.", "info"))
            if (r.Field("method") == "DetectNetwork") ++n;
        return n;
    }
    AgentUnderTest& agent_;
    HttpClient http_;
};

// The agent lives for the whole program: starting it makes a CA and
// certificates, and every test leaves the session table empty.
class AgentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartAgent({}); }
    static void StartAgent(testsupport::AgentOptions options) {
        if (!agent_) agent_ = new AgentUnderTest(std::move(options));
    }
    static void TearDownTestSuite() {
        delete agent_;
        agent_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(agent_->Started()) << agent_->StartError();
        testsupport::ScriptTestCommand({});
        agent_->Cloud().clearScripts();
        agent_->Cloud().clearRecords();
    }
    void TearDown() override { AgentUnderTest::ClearSessions(); }

    AgentUnderTest& agent() { return *agent_; }
    // The request lines of one command, in order (the marker's excluded).
    std::vector<LogRecord> linesOf(const std::string& method) const {
        std::vector<LogRecord> out;
        for (auto& r : logs.Records())
            if (r.Field("method") == method) out.push_back(r);
        return out;
    }

    LogCapture logs;

private:
    static inline AgentUnderTest* agent_ = nullptr;
};

}  // namespace pellwin::httpc_test
