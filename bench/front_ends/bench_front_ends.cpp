// The agent's front ends on loopback. HTTP: POST JSON through the framework
// with the origin rule, the token check and CORS to a route answering with
// the reply envelope, 1 and 16 clients, beside a bare Beast server giving
// the same answer; DetectNetwork and the test command through the command
// pattern of the agent's real runner, 1 and 32 keep-alive clients, with the
// request log's Debug lines off and on, allocations per request beside
// the bare server's. qerpc: the test command through the runner's TCP
// listener, 1, 16 and 64 connections, with and without call profiling,
// beside a bare TCP request/answer of the same size. Calls per second,
// p50/p99 and peak memory for each.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "alloc_count.h"
#include "bench_key.h"
#include "caller_latency.h"
#include "tcp_pingpong.h"
#include "common/global/conf.h"
#include "httpserver/controller.h"
#include "httpserver/envelope.h"
#include "httpserver/http_client.h"
#include "httpserver/server.h"
#include "micro/rpcmultiserv/confhttp.h"
#include "micro/rpcmultiserv/multiserv.h"
#include "peer_client.h"
#include "qerpc_run.h"
#include "support/echo_module.h"
#include "support/agent_under_test.h"
#include "support/free_port.h"
#include "support/test_command.h"
#include "logs/sink.h"
#include "qerpc/packets/defaultkey.h"
#include "support/run_key.h"

using namespace pellwin;
using namespace std::chrono_literals;

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr uint64_t kTestCmd = 31;
constexpr int kHttpCalls = 2000;
const std::string kOrigin = "http://127.0.0.1:5443";
const std::string kBody = R"({"session_id":"0123456789abcdef","did":"DEV-0001","channel":1,"qos":2})";

std::string answerFor(const std::string& body) {
    return httpserver::ReplyEnvelope(httpserver::Reply{0, "", body}, true);
}

class EnvelopeRoute : public httpserver::Controller {
public:
    void Post() override {
        Ctx->Resp.SetHeader("Content-Type", httpserver::kEnvelopeContentType);
        Ctx->Resp.Write(answerFor(Ctx->Req.Body));
    }
};

const std::string& token() {
    static const std::string t = [] {
        unsigned char raw[16];
        RAND_bytes(raw, sizeof raw);
        std::string hex;
        for (unsigned char c : raw) {
            static const char* digits = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex;
    }();
    return t;
}

void runHttpClients(benchmark::State& state, uint16_t port, const std::string& target = "/v3/useragent/ConnVideoPlay",
                    const std::string& body = kBody, const std::string& tok = token(),
                    const std::string& origin = kOrigin) {
    const int clients = static_cast<int>(state.range(0));
    testsupport::Headers headers = {{"Content-Type", "application/json"}, {"X-Pellwin-Token", tok}};
    if (!origin.empty()) headers.emplace_back("Origin", origin);
    std::vector<std::unique_ptr<testsupport::HttpClient>> conns;
    for (int c = 0; c < clients; ++c) conns.push_back(std::make_unique<testsupport::HttpClient>(port));
    std::vector<double> us;
    double secs = 0;
    const uint64_t allocsBefore = ostrel::bench::AllocationsSoFar();
    for (auto _ : state) {
        secs += ostrel::bench::RunCallers(clients, kHttpCalls / clients + 50, us, [&](int c, int) {
            auto a = conns[static_cast<size_t>(c)]->Call("POST", target, headers, body);
            if (a.status != 200) state.SkipWithError("no 200 answer");
        });
    }
    const uint64_t allocs = ostrel::bench::AllocationsSoFar() - allocsBefore;
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
    ostrel::bench::ReportLatencies(state, us, secs);
    if (!us.empty()) state.counters["allocs_per_req"] = static_cast<double>(allocs) / static_cast<double>(us.size());
}

void BM_HttpFramework(benchmark::State& state) {
    logs::DefaultLog()->SetLevel(logs::Level::Warn);
    global::PrivateConf.ApiToken = token();
    global::PrivateConf.ClientOrigin = kOrigin;
    global::PrivateConf.CorsOrigins = {kOrigin};
    httpserver::Settings s;
    s.HTTPPort = 0;
    httpserver::Server server(s);
    svc::HTTPConf conf;
    conf.Runmode = "prod";
    conf.Copyrequestbody = true;
    conf.Http = true;
    rpcmultiserv::confHTTP(server, conf);
    server.Conf().HTTPPort = 0;
    server.Routes().Add("/v3/useragent/ConnVideoPlay", httpserver::Make<EnvelopeRoute>());
    auto st = server.Start();
    if (!st) {
        state.SkipWithError(st.error().text().c_str());
        return;
    }
    runHttpClients(state, server.HTTPPort());
    server.Stop();
}
BENCHMARK(BM_HttpFramework)->Arg(1)->Arg(16)->ArgName("clients")->Iterations(3)->UseRealTime();

// The baseline: Beast alone, a thread per connection, the same answer.
class BareBeast {
public:
    BareBeast() : acceptor_(io_, {net::ip::make_address("127.0.0.1"), 0}) {
        accepting_ = std::thread([this] {
            for (;;) {
                net::ip::tcp::socket sock(io_);
                beast::error_code ec;
                acceptor_.accept(sock, ec);
                if (ec || stop_.load()) return;
                std::lock_guard<std::mutex> lk(mu_);
                conns_.emplace_back([s = std::move(sock)]() mutable { serve(s); });
            }
        });
    }
    ~BareBeast() {
        // A blocking accept does not wake when the acceptor closes: one last
        // connection lets it see the stop.
        stop_.store(true);
        net::ip::tcp::socket wake(io_);
        beast::error_code ec;
        wake.connect(acceptor_.local_endpoint(), ec);
        accepting_.join();
        wake.close(ec);
        acceptor_.close(ec);
        for (auto& t : conns_) t.join();
    }
    uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    static void serve(net::ip::tcp::socket& sock) {
        beast::flat_buffer buf;
        for (;;) {
            http::request<http::string_body> req;
            beast::error_code ec;
            http::read(sock, buf, req, ec);
            if (ec) return;
            http::response<http::string_body> res{http::status::ok, req.version()};
            res.set(http::field::content_type, httpserver::kEnvelopeContentType);
            res.keep_alive(req.keep_alive());
            res.body() = answerFor(req.body());
            res.prepare_payload();
            http::write(sock, res, ec);
            if (ec) return;
        }
    }

    net::io_context io_;
    net::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stop_{false};
    std::thread accepting_;
    std::mutex mu_;
    std::vector<std::thread> conns_;
};

void BM_BaselineBareBeast(benchmark::State& state) {
    auto server = std::make_unique<BareBeast>();
    runHttpClients(state, server->port());
}
BENCHMARK(BM_BaselineBareBeast)->Arg(1)->Arg(16)->Arg(32)->ArgName("clients")->Iterations(3)->UseRealTime();

// Lines go nowhere: what is measured is making them, not writing them.
class DroppedLines : public logs::Sink {
public:
    void WriteLine(const std::string&) override {}
};

// A command route of the agent's own runner, through the whole pattern:
// token, decoding, the (absent) pre-check, the operation, the envelope and
// the closing line. cmd 0: DetectNetwork, 1: the test command.
void BM_CommandPattern(benchmark::State& state) {
    const bool testCommand = state.range(1) != 0;
    const bool debug = state.range(2) != 0;
    auto previous = logs::DefaultLog();
    auto log = logs::NewLogToSink(std::make_shared<DroppedLines>(), logs::Encoding::Json, false);
    log->SetLevel(debug ? logs::Level::Debug : logs::Level::Info);
    logs::SetDefaultLog(log);
    {
        testsupport::AgentOptions o;
        o.runmode = "prod";
        testsupport::AgentUnderTest agent(o);
        if (!agent.Started()) {
            state.SkipWithError(agent.StartError().c_str());
        } else {
            testsupport::ScriptTestCommand({});
            if (testCommand)
                runHttpClients(state, agent.Port(), testsupport::kTestCommandRoute,
                               R"({"text":"a bench call","user_pass":"not logged","n":7})", agent.Token(), "");
            else
                runHttpClients(state, agent.Port(), "/v3/useragent/detectnetwork", R"({"session_id":"s"})",
                               agent.Token(), "");
        }
    }
    logs::SetDefaultLog(previous);
}
BENCHMARK(BM_CommandPattern)
    ->ArgsProduct({{1, 32}, {0, 1}, {0, 1}})
    ->ArgNames({"clients", "cmd", "debug"})
    ->Iterations(3)
    ->UseRealTime();

// The test command through the runner: connections each send a request and
// wait for its answer; idle: that many silent sockets held open beside them.
void BM_RunnerQerpc(benchmark::State& state) {
    const int conns = static_cast<int>(state.range(0));
    const bool profiled = state.range(1) != 0;
    const int idle = static_cast<int>(state.range(2));
    auto ctl = std::make_shared<testsupport::EchoController>();
    const Bytes payload = ToBytes(testsupport::MakeReq(std::string(100, 'x'), 1).SerializeAsString());
    ostrel::bench::QerpcRun run;
    const bool started = run.Start(
        state, conns,
        [ctl](qerpc::Service& s) { s.RegisterService(testsupport::EchoDesc(kTestCmd, "BenchEcho"), ctl); },
        profiled ? qerpc::NewRpcProf(100, 100) : nullptr, idle, kTestCmd, payload);
    if (!started) return;
    run.Measure(state, kTestCmd, payload, 2000);
}
BENCHMARK(BM_RunnerQerpc)
    ->ArgsProduct({{1, 16, 64}, {0, 1}, {0}})
    ->ArgNames({"conns", "prof", "idle"})
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_RunnerQerpc)
    ->ArgsProduct({{1, 16, 64}, {0}, {1000}})
    ->ArgNames({"conns", "prof", "idle"})
    ->Iterations(3)
    ->UseRealTime();

// Plain sockets carrying frames of the same size: one echo thread each.
void BM_BaselineTcp(benchmark::State& state) {
    ostrel::bench::RunTcpPingPong(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_BaselineTcp)->Arg(1)->Arg(16)->Arg(64)->ArgName("conns")->Iterations(3)->UseRealTime();

}  // namespace

// One default key for every row of the program, set before any row runs:
// the key can be set only before its first use, and the camera rows' fake
// cameras speak the test run's key.
int main(int argc, char** argv) {
    if (auto st = packets::SetDefaultKey(testsupport::RunKey()); !st) {
        fprintf(stderr, "%s\n", st.error().text().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
