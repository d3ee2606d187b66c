// The built agent as a child process with temporary configurations: its
// command line, its start-up failures with their lines and exit codes, and
// a full start on free ports of 127.0.0.1 served on every front end.
#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/service_type.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include "ConnVideoPlay.grpc.pb.h"
#include "agent_process.h"
#include "controller/apicontroller.h"
#include "controller/grpcc/commandservices.h"
#include "fake_cloud.h"
#include "peer_client.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/packets/readers.h"
#include "qerpc/tcpcliconn.h"
#include "support/free_port.h"
#include "support/taken_port.h"
#include "support/wsclient.h"
#include "testsupport/wait.h"

namespace pellwin::app::testing {
namespace {

using namespace std::chrono_literals;
using testsupport::FreePort;

// The packet key of this run, handed to the agent in its configuration.
const std::string& RunKeyText() {
    // Made once per test process, so the configuration, the clients and the log checks all use the
    // same text. Lower-case letters need no escaping when pasted into the JSON.
    static const std::string key = [] {
        std::string k;
        std::srand(static_cast<unsigned>(::getpid() ^ std::time(nullptr)));
        for (int i = 0; i < 24; ++i) k += static_cast<char>('a' + std::rand() % 26);
        return k;
    }();
    return key;
}
Bytes RunKey() { return Bytes(RunKeyText().begin(), RunKeyText().end()); }

class KeyEnvironment : public ::testing::Environment {
public:
    // The clients in this process encode and decode packets too, so they need the key that the
    // agent gets in its configuration. An environment is set up before the first test runs.
    void SetUp() override { ASSERT_TRUE(packets::SetDefaultKey(RunKey()).ok()); }
};
// The variable exists so that the registration runs during static initialisation, ahead of main.
// GoogleTest takes ownership of the environment and deletes it; nothing here may do so.
[[maybe_unused]] const auto* const g_env = ::testing::AddGlobalTestEnvironment(new KeyEnvironment);

// A configuration whose private part sends nothing off the machine: no
// directory, gateway or broadcast address outside 127.0.0.1, and the test's
// folders for everything the agent writes.
std::string PrivateConfig(const TempDir& dir, const std::string& extra = "") {
    const std::string d = dir.path;
    // The JSON is put together from text, with values pasted in unescaped. extra lands after the
    // last member and before the closing brace, so it has to bring its own leading comma, as in ,
    // "api_addr": "...". An empty extra adds nothing.
    return R"({"http": {"app_name": "pellwin", "runmode": "prod", "copyrequestbody": true},)"
           R"("rtmp_port": )" + std::to_string(FreePort()) + R"(, "flvhttp_port": )" + std::to_string(FreePort()) +
           R"(, "flvhttps_port": )" + std::to_string(FreePort()) + R"(, "qerpc_default_key": ")" + RunKeyText() +
           R"(", "glbs_ports": [)" + std::to_string(FreePort(SOCK_DGRAM)) + R"(], "upnp_igd_url": "http://127.0.0.1:)" +
           std::to_string(FreePort()) + R"(/igd.xml", "discovery_ap_addrs": [], "env_files": [],)"
           R"( "cloud_clean_dir": ")" + d + R"(/clean", "cloud_down_path": ")" + d + R"(/down",)"
           R"( "record_dir": ")" + d + R"(/record", "dump_dir": ")" + d + R"(/dump",)"
           R"( "cloud_config": {"cache_dir": ")" + d + R"(/cache", "connection_timeoutsec": 8, "readwrite_timeoutsec": 60})" +
           extra + "}";
}

std::string Config(const TempDir& dir, const std::string& listen, const std::string& log,
                   const std::string& privExtra = "", const std::string& pub = "{}") {
    // listen, log and pub are pasted as finished JSON, not as strings: "[]" becomes an empty list
    // of listeners and "{}" an empty public part.
    return R"({"public": )" + pub + R"(, "listen": )" + listen + R"(, "log": )" + log +
           R"(, "private_config": )" + PrivateConfig(dir, privExtra) + "}";
}

// Inside this fixture the plain name AgentProgram means the class, which is why SetUp calls the
// function of the same name with its namespace.
class AgentProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(app::testing::AgentProgram().empty()) << "PELLWIN_PROGRAM is not set"; }
    // Runs to its end; the exit code.
    int RunToEnd(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr) {
        AgentProcess p(args, dir.path);
        EXPECT_TRUE(p.Started());
        // Wait gives -1 for a program that had to be killed after the time-out, which none of the
        // expected codes equals. The output is read after the end, when it is complete.
        const int code = p.Wait();
        if (out) *out = p.Stdout();
        if (err) *err = p.Stderr();
        return code;
    }
    // Belongs to the fixture and so outlives the processes started in the test bodies, whose
    // output files lie in it.
    TempDir dir;
};

TEST_F(AgentProgram, VersionEndsAtOnceWithoutReadingTheConfiguration) {
    std::string out;
    // The configuration path does not exist, so exit code 0 already shows that it was not needed.
    EXPECT_EQ(RunToEnd({"-v", "-c", "/nonexistent/service.json"}, &out), 0);
    EXPECT_NE(out.find("Compiler Ver: "), std::string::npos) << out;
    EXPECT_NE(out.find("App Ver: v2.08.02_20251204\n"), std::string::npos) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("git Ver: ([0-9a-f]*)\n"))) << out;
    // The pattern also matches an empty version; the length check is what rejects a build without
    // one.
    EXPECT_EQ(m[1].str().size(), 18u);
    EXPECT_EQ(out.find("LoadConf"), std::string::npos) << "nothing is read or logged";
}

TEST_F(AgentProgram, HelpAndBadFlags) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* error;
    } cases[] = {
        {{"-h"}, 0, nullptr},
        {{"-help"}, 0, nullptr},
        {{"-x"}, 2, "flag provided but not defined: -x"},
        {{"-c"}, 2, "flag needs an argument: -c"},
        {{"-v=maybe"}, 2, "invalid boolean value \"maybe\" for -v: parse error"},
        {{"--c=/x"}, 2, "bad flag syntax: --c=/x"},
    };
    // Both help and a bad flag print the usage text to the error output; they differ in the exit
    // code and in the message ahead of it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::string out, err;
        EXPECT_EQ(RunToEnd(c.args, &out, &err), c.code);
        EXPECT_NE(err.find("Usage of "), std::string::npos) << err;
        EXPECT_NE(err.find("  -c string\n    \t指定配置文件 (default \"../conf/server.json\")\n"), std::string::npos)
            << err;
        EXPECT_NE(err.find("  -v\t显示版本号\n"), std::string::npos) << err;
        if (c.error) {
            // Position 0 means that the message is the very first output, before the usage text.
            // The help cases have no message and skip this check.
            EXPECT_EQ(err.find(std::string(c.error) + "\n"), 0u) << err;
        }
        EXPECT_EQ(out.find("LoadConf"), std::string::npos);
    }
}

TEST_F(AgentProgram, StartUpFailuresEndWithCodeTwoAndTheirLines) {
    const std::string noPrivate = dir.file("noprivate.json", R"({"listen": [], "log": {"level": 0}})");
    const std::string badJson = dir.file("bad.json", R"({"listen": [)");
    const std::string level6 = dir.file("level6.json", Config(dir, "[]", R"({"level": 6})"));
    // Keeps the port occupied for as long as the object lives, so it must stay in scope until the
    // loop has run the busy case.
    testsupport::TakenPort holder;
    const uint16_t taken = holder.Port();
    ASSERT_NE(taken, 0);
    const std::string busy = dir.file(
        "busy.json", Config(dir, R"([{"uri": "tcp://127.0.0.1:)" + std::to_string(taken) + R"("}])",
                            R"({"level": 0, "mask": false})"));
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> lines;
    } cases[] = {
        {"missing file", dir.path + "/none.json",
         {"g.LoadConf(" + dir.path + "/none.json), error: 配置文件不存在.", "app.Run(), error: 配置文件不存在."}},
        {"no private_config", noPrivate, {"g.LoadConf(" + noPrivate + "), error: ", "app.Run(), error: "}},
        {"not JSON", badJson, {"g.LoadConf(" + badJson + "), error: ", "app.Run(), error: "}},
        {"log level 6", level6, {"app.Run(), error: not support: 6."}},
        {"listener port taken",
         busy,
         {"app.Run(), error: runServer(tcp://127.0.0.1:" + std::to_string(taken) + "), error: "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, err;
        // Each failure ends the program by itself with code 2; the lines are looked for in the
        // standard output.
        EXPECT_EQ(RunToEnd({"-c", c.path}, &out, &err), 2);
        for (const auto& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_EQ(out.find("微服务进入工作模式"), std::string::npos) << "never a partial start";
    }
    // The loader's own text comes back unchanged as the start-up error.
    std::string out;
    ASSERT_EQ(RunToEnd({"-c", noPrivate}, &out), 2);
    std::smatch m;
    // The wording of the loader's error is not fixed here. The pattern cuts it out between "error:
    // " and the closing full stop, and the same words must then follow app.Run().
    ASSERT_TRUE(std::regex_search(out, m, std::regex("g\\.LoadConf\\([^)]*\\), error: ([^\n]*)\\.\\s")));
    EXPECT_FALSE(m[1].str().empty());
    EXPECT_NE(out.find("app.Run(), error: " + m[1].str() + "."), std::string::npos) << out;
}

TEST_F(AgentProgram, ClusterServersReadNoFileAndOpenNoListener) {
    // With -ep given, the path after -c is not opened: it does not exist, and the agent still
    // reaches its working state.
    AgentProcess p({"-ep", "x", "-c", "/nonexistent/service.json"}, dir.path);
    ASSERT_TRUE(p.WaitOutput("微服务进入工作模式")) << p.Output();
    const std::string out = p.Output();
    EXPECT_EQ(out.find("LoadConf(/nonexistent"), std::string::npos) << out;
    EXPECT_EQ(out.find("RunServer, Listen"), std::string::npos) << out;
    EXPECT_EQ(out.find("SkipAudioDids"), std::string::npos) << "the console stays at Info";
    EXPECT_NE(out.find("Parse Config ok."), std::string::npos) << out;
    p.Signal(SIGTERM);
    // Code 0 shows that the agent handled the signal itself. Had SIGTERM ended the process, Wait
    // would return 128 + 15 = 143.
    EXPECT_EQ(p.Wait(), 0);
}

TEST_F(AgentProgram, DebugLevelAndTheFlagsNobodyReads) {
    const std::string conf = dir.file("debug.json", Config(dir, "[]", R"({"level": -1})"));
    // Flag values are given both as a separate argument and after an equals sign, and both forms
    // must be accepted. The value of -ms comes back at the head of the version line.
    AgentProcess p({"-c", conf, "-orgcode", "1", "-lanip=2", "-dbs", "3", "-ms", "agent-under-test"}, dir.path,
                   {{"skipaudio", "did-a,did-b"}});
    ASSERT_TRUE(p.WaitOutput("微服务进入工作模式")) << p.Output();
    const std::string out = p.Output();
    // The environment value is split at the comma and printed as a list. The line appears at this
    // log level and is absent in the test before, where the console stays at Info.
    EXPECT_NE(out.find("SkipAudioDids: [did-a did-b]."), std::string::npos) << out;
    EXPECT_NE(out.find("agent-under-test, ver: v2.08.02-build 20251204, git: "), std::string::npos) << out;
    // The cleaner's first purge ran on the folders, nothing logged for
    // folders that do not exist.
    EXPECT_EQ(out.find("ClearCache"), std::string::npos) << out;
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(), 0);
}

// ---- a full start ----

// One HTTP/1.1 exchange on 127.0.0.1; status 0 when none came.
int HttpCall(uint16_t port, const std::string& method, const std::string& path, const std::string& token,
             std::string& body) {
    namespace beast = boost::beast;
    namespace bhttp = beast::http;
    // A call that fails must not leave the body of the previous exchange behind, because callers
    // reuse one string.
    body.clear();
    try {
        boost::asio::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(20s);
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        bhttp::request<bhttp::string_body> req(method == "GET" ? bhttp::verb::get : bhttp::verb::post, path, 11);
        req.set(bhttp::field::host, "127.0.0.1");
        req.set(bhttp::field::content_type, "application/json");
        // Without a token the header is left out altogether instead of being sent empty.
        if (!token.empty()) req.set("X-Pellwin-Token", token);
        if (method != "GET") req.body() = "{}";
        // Sets the length header from the body, so it has to come after the body is filled in.
        req.prepare_payload();
        bhttp::write(stream, req);
        beast::flat_buffer buf;
        bhttp::response<bhttp::string_body> res;
        bhttp::read(stream, buf, res);
        body = res.body();
        return static_cast<int>(res.result_int());
    } catch (const std::exception&) {
        // Any failure to connect, write or read ends here. 0 is no HTTP status, so callers can
        // tell it from an answer.
        return 0;
    }
}

class FullStart : public AgentProgram {
protected:
    void SetUp() override {
        AgentProgram::SetUp();
        ASSERT_TRUE(cloud.start());
        // The same account as the defaults of OpenSession, which therefore works without
        // arguments.
        cloud.addAccount("13800000000", "Pa55-process", "u-1");
    }
    void TearDown() override { cloud.stop(); }

    // CreateSession over qerpc, checked at the fake cloud; the session's id.
    std::string OpenSession(const std::string& user = "u-1", const std::string& pass = "Pa55-process") {
        auto clientSvc = std::make_shared<qerpc::Service>();
        controller::RegisterControllers(*clientSvc);
        auto c = qerpc::Dail("tcp://127.0.0.1:" + std::to_string(tcp), {}, clientSvc, 10s, nullptr);
        // Failures are recorded with ADD_FAILURE and an empty id, since the ASSERT macros can only
        // be used in functions that return void.
        if (!c.ok()) {
            ADD_FAILURE() << c.error().text();
            return "";
        }
        auto client = qerpc::RPCCliConnPtr(c.value());
        // The agent asks the cloud about the account before it answers, so the client gets a
        // minute. The value is set before the call that it applies to.
        std::dynamic_pointer_cast<qerpc::TCPCliConn>(client)->SyncWriteTimeoutMs.store(60000);
        ::CreateSession::Req req;
        req.set_country_code("CN");
        req.set_user(user);
        req.set_pass(pass);
        req.set_client_id("cid");
        req.set_glbs("127.0.0.1");
        req.set_iotgw("127.0.0.1");
        auto a = client->Invoke(pellwin::Context::Background(), ::CreateSession::kCmdID, req);
        (void)client->Close();
        if (!a.ok() || !a.value().Packet) {
            ADD_FAILURE() << (a.ok() ? std::string("no packet") : a.error().text());
            return "";
        }
        EXPECT_EQ(a.value().Packet->Code, 0u);
        auto resp = std::dynamic_pointer_cast<::CreateSession::Resp>(a.value().Message);
        if (!resp) {
            ADD_FAILURE() << "no CreateSession answer";
            return "";
        }
        return resp->session_id();
    }

    // Whether the agent logged that it is working before it ended.
    static bool WaitWorking(AgentProcess& p, const std::string& logFile) {
        const std::string working = "微服务进入工作模式";
        // The wait also stops when the agent has ended, so that a failed start does not use up the
        // whole two minutes. The file is then read once more to tell which of the two happened.
        return ostrel::testsupport::waitUntil(
                   [&] { return ReadAll(logFile).find(working) != std::string::npos || p.Ended(); }, 120s) &&
               ReadAll(logFile).find(working) != std::string::npos;
    }

    fake_cloud::FakeCloud cloud{fake_cloud::FakeCloud::Config{}};
    // Chosen when the fixture is built, so the configuration and the clients of one test agree on
    // them. Each test gets its own set.
    const uint16_t tcp = FreePort(), http = FreePort(), grpcPort = FreePort(), admin = FreePort();
    // Reaches the agent through its environment and comes back from the clients in a request
    // header; both have to use this one value.
    const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
};

TEST_F(FullStart, EveryFrontEndServesAndAnInterruptEndsWithZero) {
    const std::string logFile = dir.path + "/agent.log";
    const std::string listen = R"([{"uri": "tcp://127.0.0.1:)" + std::to_string(tcp) + R"("}, {"uri": "http://127.0.0.1:)" +
                               std::to_string(http) + R"("}, {"uri": "grpc://127.0.0.1:)" + std::to_string(grpcPort) +
                               R"("}])";
    // The first extra text goes into the private part and opens with a comma. The last argument
    // replaces the empty public part and turns on the admin pages on their own port.
    const std::string conf = dir.file(
        "full.json",
        Config(dir, listen, R"({"file": ")" + logFile + R"(", "level": -1})",
               R"(, "api_addr": ")" + cloud.baseUrl() + R"(", "ca_file": ")" + cloud.caFile() + R"(")",
               R"({"admin_prof": true, "admin_port": )" + std::to_string(admin) + R"(, "admin_host": "127.0.0.1"})"));

    // A client that dials before the agent listens: the first answer it gets
    // already comes from a registered command.
    std::atomic<bool> stop{false};
    // A start value that is no real code: if the thread never reads an answer, the comparison with
    // 120 fails instead of passing unnoticed.
    std::atomic<uint64_t> firstCode{~0ULL};
    // Started before the agent, so that the first dials meet a closed port. Each round uses a new
    // connection and any failure leads to another round. The thread ends after the first packet it
    // could read, and stores the code if that was a command packet.
    std::thread hammer([&] {
        while (!stop.load()) {
            qerpc_peer::PeerClient c;
            std::string error;
            if (!c.Connect("tcp", tcp, {}, error)) {
                std::this_thread::sleep_for(2ms);  // pacing of the dials until the agent listens
                continue;
            }
            ::DestroyedSession::Req req;
            req.set_session_id("no-such-session");
            const std::string body = req.SerializeAsString();
            if (!c.SendCmd({::DestroyedSession::kCmdID, 1, Bytes(body.begin(), body.end())}, RunKey()))
                continue;
            auto r = c.ReadPacket(20s, RunKey());
            if (!r.ok()) continue;
            if (auto* p = packets::PacketAs<packets::CmdPacket>(r.value())) firstCode.store(p->Code);
            return;
        }
    });

    AgentProcess p({"-c", conf}, dir.path, {{"PELLWIN_API_TOKEN", token}});
    // The log file takes every line after the configuration is read.
    const bool up = WaitWorking(p, logFile);
    // The thread is stopped and joined before the first ASSERT. A failing ASSERT leaves the
    // function at once, and destroying a thread that is still joinable would end the whole test
    // program.
    stop.store(true);
    hammer.join();
    ASSERT_TRUE(up) << p.Output() << ReadAll(logFile);
    EXPECT_EQ(firstCode.load(), 120u) << "no session: the pre-check's code, never an unregistered command's";

    // qerpc: the heartbeat comes back, CreateSession checks the account at
    // the fake cloud and opens a session.
    {
        qerpc_peer::PeerClient c;
        std::string error;
        ASSERT_TRUE(c.Connect("tcp", tcp, {}, error)) << error;
        ASSERT_TRUE(c.SendHeartbeat());
        auto r = c.ReadPacket(20s, RunKey());
        ASSERT_TRUE(r.ok()) << r.error().text();
        EXPECT_EQ(r.value()->Kind(), packets::PacketKind::Heartbeat);
    }
    EXPECT_EQ(OpenSession().size(), 36u);
    // Exactly one check at the cloud, the one for CreateSession; the DestroyedSession sent by the
    // thread above has caused none.
    EXPECT_EQ(cloud.requests("authuser").size(), 1u);

    // HTTP: the token is checked before anything else.
    std::string body;
    const std::string refusal = R"({"body":"","errorMsg":"token check failed","reqid":"","result":201})";
    // A missing and a wrong token must get the same status and the same body.
    EXPECT_EQ(HttpCall(http, "POST", "/v3/useragent/destroyedsession", "", body), 401);
    EXPECT_EQ(body, refusal);
    EXPECT_EQ(HttpCall(http, "POST", "/v3/useragent/destroyedsession", "wrong", body), 401);
    EXPECT_EQ(body, refusal);
    const int withToken = HttpCall(http, "POST", "/v3/useragent/destroyedsession", token, body);
    // What the command itself says to an empty object is left open. It matters that the token was
    // accepted and that an answer came at all.
    EXPECT_NE(withToken, 401);
    EXPECT_NE(withToken, 0);
    EXPECT_EQ(HttpCall(http, "GET", "/no/such/page", token, body), 404);

    // gRPC: the server answers; without the command's service in this build
    // the call is unimplemented.
    {
        auto ch = grpc::CreateChannel("127.0.0.1:" + std::to_string(grpcPort), grpc::InsecureChannelCredentials());
        auto stub = ConnVideoPlay::QERpc::NewStub(ch);
        grpc::ClientContext ctx;
        ctx.set_deadline(std::chrono::system_clock::now() + 20s);
        ConnVideoPlay::Req req;
        ConnVideoPlay::Resp resp;
        auto st = stub->PCall(&ctx, req, &resp);
        // UNAVAILABLE would mean that no server was reached, and DEADLINE_EXCEEDED that none
        // answered within 20 s. Other codes show a running server.
        EXPECT_NE(st.error_code(), grpc::StatusCode::UNAVAILABLE) << st.error_message();
        EXPECT_NE(st.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
        // This builder never starts a server. It is there to ask whether the command's service is
        // part of this build, which decides if UNIMPLEMENTED is the expected answer.
        grpc::ServerBuilder probe;
        if (!controller::grpcc::RegisterCommandService("ConnVideoPlay", probe)) {
            EXPECT_EQ(st.error_code(), grpc::StatusCode::UNIMPLEMENTED);
        }
    }

    // The admin pages: the health of the listeners and the session cache.
    EXPECT_EQ(HttpCall(admin, "GET", "/health", "", body), 200);
    {
        rapidjson::Document health;
        health.Parse(body.c_str());
        ASSERT_TRUE(health.IsObject()) << body;
        EXPECT_EQ(health["result"].GetInt64(), 0) << body;
        std::vector<std::string> names;
        for (const auto& item : health["items"].GetArray()) {
            names.emplace_back(item["name"].GetString());
            EXPECT_EQ(item["result"].GetInt64(), 0) << body;
        }
        // The list holds two items in a fixed order, although three listeners are configured. The
        // second name carries further text after its prefix, so it is compared just at its start:
        // rfind with position 0 can match nowhere else.
        ASSERT_EQ(names.size(), 2u) << body;
        EXPECT_EQ(names[0], "http");
        EXPECT_EQ(names[1].rfind("session_cache: ", 0), 0u) << names[1];
    }

    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(), 0);
    // Read after the process has ended, so lines written during the shutdown are included.
    const std::string logged = ReadAll(logFile);
    EXPECT_NE(logged.find("微服务进入工作模式"), std::string::npos) << "flushed before the exit";
    EXPECT_NE(logged.find("Parse Config ok."), std::string::npos);
    // The log runs at level -1 in this test, so the search for the password and the key covers the
    // debug lines as well.
    EXPECT_EQ(logged.find("Pa55-process"), std::string::npos) << "no password in the log";
    EXPECT_EQ(logged.find(RunKeyText()), std::string::npos) << "no key in the log";
    EXPECT_EQ(logged.find("regApi, commands without a front end in this build"), std::string::npos)
        << "every command has its route and its service";
}

TEST_F(FullStart, AnInterruptSendsGoingAwayToEverySessionWebsocket) {
    const std::string logFile = dir.path + "/agent.log";
    const std::string listen = R"([{"uri": "tcp://127.0.0.1:)" + std::to_string(tcp) + R"("}, {"uri": "http://127.0.0.1:)" +
                               std::to_string(http) + R"("}])";
    const std::string conf = dir.file(
        "ws.json", Config(dir, listen, R"({"file": ")" + logFile + R"(", "level": -1})",
                          R"(, "api_addr": ")" + cloud.baseUrl() + R"(", "ca_file": ")" + cloud.caFile() + R"(")"));
    AgentProcess p({"-c", conf}, dir.path, {{"PELLWIN_API_TOKEN", token}});
    // The sessions below need the listeners, so nothing is dialled until the agent reports that it
    // is working.
    ASSERT_TRUE(WaitWorking(p, logFile)) << p.Output() << ReadAll(logFile);

    // Two users' sessions (a user's new session replaces its earlier one),
    // each with its bound WebSocket.
    cloud.addAccount("13800000001", "Pa55-second", "u-2");
    const std::pair<std::string, std::string> users[] = {{"u-1", "Pa55-process"}, {"u-2", "Pa55-second"}};
    std::vector<std::unique_ptr<testsupport::WsClient>> bound;
    for (const auto& [user, pass] : users) {
        const std::string sid = OpenSession(user, pass);
        ASSERT_FALSE(sid.empty());
        testsupport::WsClient::Options o;
        o.headers.emplace_back("X-Pellwin-Token", token);
        auto c = std::make_unique<testsupport::WsClient>(http, o);
        ASSERT_TRUE(c->Open()) << c->Status();
        // Opening the WebSocket does not yet tie it to a session; this message with the session's
        // id does.
        ASSERT_TRUE(c->SendBinary(R"({"session_id":")" + sid + R"("})"));
        const std::string login = "sid: " + sid + ", WebsocketLogin OK";
        // The login is confirmed through the log. Without this wait the signal could arrive before
        // the socket is bound, and the count of two at the end would not be certain.
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return ReadAll(logFile).find(login) != std::string::npos; }, 20s))
            << ReadAll(logFile);
        // Kept in the list so that the connection stays open until the agent closes it.
        bound.push_back(std::move(c));
    }

    p.Signal(SIGTERM);
    for (auto& c : bound) {
        // The close code is read after the connection has ended. 1001 is the WebSocket code for an
        // endpoint that is going away, so the agent must have sent a close frame before it exited.
        ASSERT_TRUE(c->WaitEnded(30s));
        EXPECT_EQ(c->CloseCode(), 1001) << "going away, never a dropped connection";
    }
    EXPECT_EQ(p.Wait(), 0);
    // One for each user bound above; a lower count would mean that a session was passed over
    // during the shutdown.
    EXPECT_NE(ReadAll(logFile).find("session websockets closed: 2."), std::string::npos) << ReadAll(logFile);
}

}  // namespace
}  // namespace pellwin::app::testing
