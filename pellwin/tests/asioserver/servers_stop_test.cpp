// Each server built on the core, stopped while 50 idle connections are
// open: every connection ends, every thread the server started is joined.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "liveengine/httpflv/server.h"
#include "liveengine/rtmp/server.h"
#include "logs/qelog.h"
#include "qeloop/engine_run.h"
#include "asioserver/thread_count.h"
#include "testsupport/wait.h"

namespace pellwin {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

using asioserver::BaselineThreadCount;
using asioserver::ThreadCount;
using asioserver::ThreadsBackTo;

// A started server as the test sees it.
struct Running {
    virtual ~Running() = default;
    virtual uint16_t Port() = 0;
    virtual size_t Open() = 0;  // connections the server holds now
    virtual void Stop() = 0;
    virtual void CheckEnded() {}  // what the server itself says after the stop
};

// The RTMP or the HTTP-FLV server.
template <class S>
struct Live : Running {
    template <class... A>
    explicit Live(A&&... a) : srv(std::forward<A>(a)...) {
        EXPECT_TRUE(srv.Start().ok());
    }
    uint16_t Port() override { return srv.Port(); }
    size_t Open() override { return srv.Connections(); }
    void Stop() override { srv.Stop(); }
    S srv;
};

template <class C>
C threeThreads() {
    C c;
    c.Threads = 3;
    return c;
}

struct Loop : Running {
    explicit Loop(qeloop::Options o) : run("tcp://127.0.0.1:0", o) {}
    uint16_t Port() override { return run.Port(); }
    size_t Open() override {
        std::lock_guard<std::mutex> l(run.h.mu);
        return run.h.opened.size() - run.h.closed.size();
    }
    void Stop() override { run.Stop(); }
    void CheckEnded() override {
        std::lock_guard<std::mutex> l(run.h.mu);
        EXPECT_EQ(run.h.closed.size(), 50u);  // OnClose for each
        EXPECT_EQ(run.h.shutdowns, 1);
        EXPECT_TRUE(run.result.ok());
    }
    qeloop::testing::EngineRun run;
};

qeloop::Options loops(int n, bool reusePort) {
    qeloop::Options o;
    o.Multicore = true;
    o.NumEventLoop = n;
    o.ReusePort = reusePort;
    return o;
}

std::unique_ptr<Running> eventLoop(qeloop::Options o) { return std::unique_ptr<Running>(new Loop(o)); }

struct Row {
    const char* name;
    std::function<std::unique_ptr<Running>()> start;
};

class ServersStop : public ::testing::TestWithParam<Row> {};

TEST_P(ServersStop, EndsEveryConnectionAndJoinsEveryThread) {
    const int before = BaselineThreadCount();
    ASSERT_GT(before, 0);
    auto srv = GetParam().start();
    const uint16_t port = srv->Port();
    ASSERT_NE(port, 0);
    asio::io_context cio;
    std::vector<tcp::socket> clients;
    for (int i = 0; i < 50; ++i) {
        clients.emplace_back(cio);
        clients.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return srv->Open() == 50; })) << srv->Open();
    ASSERT_GT(ThreadCount(), before);

    srv->Stop();
    EXPECT_EQ(srv->Open(), 0u);
    EXPECT_TRUE(ThreadsBackTo(before)) << ThreadCount() << " threads, " << before << " before";
    srv->CheckEnded();
    for (auto& c : clients) {
        char b;
        boost::system::error_code ec;
        c.read_some(asio::buffer(&b, 1), ec);
        EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServersStop,
    ::testing::Values(Row{"Rtmp",
                          [] {
                              return std::unique_ptr<Running>(new Live<liveengine::rtmp::Server>(
                                  threeThreads<liveengine::rtmp::ServerConfig>(), logs::DefaultLog(),
                                  liveengine::hub::Hooks{}));
                          }},
                      Row{"HttpFlv",
                          [] {
                              return std::unique_ptr<Running>(new Live<liveengine::httpflv::Server>(
                                  threeThreads<liveengine::httpflv::ServerConfig>(),
                                  std::make_shared<liveengine::hub::Hub>(logs::DefaultLog(),
                                                                         liveengine::hub::Hooks{})));
                          }},
                      Row{"EventLoopOneLoop", [] { return eventLoop(qeloop::Options{}); }},
                      Row{"EventLoopFourLoopsOneListener", [] { return eventLoop(loops(4, false)); }},
                      Row{"EventLoopFourLoopsReusePort", [] { return eventLoop(loops(4, true)); }}),
    [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace pellwin
