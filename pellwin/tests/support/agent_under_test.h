// The agent's front ends in this process, for the tests of its API: the
// real runner with one HTTP listener on 127.0.0.1 (any free port), the
// command routes registered from the command table, the test command, and
// fake peers for everything a session reaches: the cloud account service
// (its CA trusted), the directory (answering an empty server list), a
// port-mapping gateway and silent ports for the rest, all on 127.0.0.1. The configuration is written to a file and loaded the way
// the agent loads its own; the earlier settings come back when it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/common/result.h"
#include "fake_cloud.h"
#include "fake_glbs.h"
#include "fake_http/igd_stub.h"
#include "httpclient/httpclient.h"
#include "httpserver/server.h"
#include "micro/rpcmultiserv/multiserv.h"

namespace pellwin::testsupport {

struct AgentOptions {
    std::string runmode = "dev";
    bool factory = false;
    bool token = true;  // a random api_token; off: the agent runs without one
    // Where the account check goes; none: the account fake.
    std::optional<std::string> apiAddr;
    bool trustCloudCa = true;  // off: the fake's certificate is not trusted
    bool autorender = false;
    std::string viewsDir;  // none: the agent's default
    // Called with the server after the command routes, before it serves.
    std::function<void(httpserver::Server&)> moreRoutes;
};

// The reply envelope of an answer, parsed; ok false when the text is not one.
struct Envelope {
    bool ok = false;
    std::vector<std::string> keys;  // in the order written
    uint64_t result = 0;
    std::string errorMsg;
    std::string reqid;
    std::string body;  // the "body" value as compact JSON text
};
Envelope ParseEnvelope(const std::string& text);

// The gzip form of a text.
std::string Gzip(std::string_view text);
// The gzip form of `n` copies of `c`, made without holding them (bombs).
std::string GzipRepeated(char c, size_t n);

class AgentUnderTest {
public:
    // The account the account fake knows.
    static constexpr const char* kUser = "u-agent-1";
    static constexpr const char* kPassword = "Agent-Pa55-never-logged";
    static constexpr const char* kClientId = "cid-agent";
    static constexpr const char* kSeckey = "agent-seckey-never-logged";

    explicit AgentUnderTest(AgentOptions options = {});
    ~AgentUnderTest();
    AgentUnderTest(const AgentUnderTest&) = delete;
    AgentUnderTest& operator=(const AgentUnderTest&) = delete;

    // Whether everything started; StartError says what did not.
    bool Started() const { return error_.empty(); }
    const std::string& StartError() const { return error_; }

    uint16_t Port() const { return port_; }
    const std::string& Token() const { return token_; }
    const std::string& ConfigFile() const { return configFile_; }
    fake_cloud::FakeCloud& Cloud() { return *cloud_; }
    fake_http::IgdStub& Igd() { return igd_; }
    fake_glbs::FakeGlbs& Directory() { return *glbs_; }
    rpcmultiserv::MultiServ& Runner() { return *runner_; }

    // One request: any method, headers and body; the token header is added
    // unless `withToken` is off.
    Result<httpclient::Response> Call(const std::string& method, const std::string& target,
                                      const std::string& body = "", httpclient::Headers headers = {},
                                      bool withToken = true);
    // POST of a JSON body to the command's route.
    Result<httpclient::Response> Post(std::string_view command, const std::string& body,
                                      httpclient::Headers headers = {});
    // The same with the body gzipped and said so.
    Result<httpclient::Response> PostGzip(std::string_view command, const std::string& body);
    // The envelope of a POST; ok false when the call failed.
    Envelope Command(std::string_view command, const std::string& body, httpclient::Headers headers = {});

    // CreateSession's body for an account; `glbs` and `iotgw` name
    // 127.0.0.1 unless given.
    static std::string LoginBody(const std::string& user = kUser, const std::string& pass = kPassword,
                                 const std::string& glbs = "127.0.0.1", const std::string& iotgw = "127.0.0.1");
    // A session of the known account through CreateSession; empty when
    // refused.
    std::string CreateSession(const std::string& user = kUser);
    // Waits for the session tasks and empties the session table.
    static void ClearSessions();

private:
    std::string writeConfig(const AgentOptions& o);

    std::string error_;
    std::string folder_, configFile_, token_;
    uint16_t port_ = 0;
    std::unique_ptr<fake_cloud::FakeCloud> cloud_;
    fake_http::IgdStub igd_;
    std::unique_ptr<fake_glbs::FakeGlbs> glbs_;
    std::unique_ptr<rpcmultiserv::MultiServ> runner_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace pellwin::testsupport
