#include "asioserver/acceptor.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <string>

#include "asioserver/thread_count.h"
#include "testsupport/wait.h"

namespace pellwin::asioserver {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;


std::atomic<int> g_alive{0};

// Echoes what it reads; a line "stop" shuts the whole server down from
// the connection's own thread.
class EchoConn : public std::enable_shared_from_this<EchoConn> {
public:
    EchoConn(Acceptor<EchoConn>& owner, tcp::socket s) : owner_(owner), sock_(std::move(s)) { ++g_alive; }
    ~EchoConn() { --g_alive; }

    void Start() { read(); }
    void Shut() {
        asio::post(sock_.get_executor(), [self = shared_from_this()] { self->close(); });
    }

private:
    void read() {
        auto self = shared_from_this();
        sock_.async_read_some(asio::buffer(buf_), [self](const boost::system::error_code& ec, size_t n) {
            if (ec) return self->close();
            if (std::string(self->buf_.data(), n) == "stop") {
                self->owner_.Shutdown();
                return;
            }
            asio::async_write(self->sock_, asio::buffer(self->buf_.data(), n),
                              [self](const boost::system::error_code& e, size_t) {
                                  if (e) return self->close();
                                  self->read();
                              });
        });
    }
    void close() {
        boost::system::error_code ec;
        sock_.shutdown(tcp::socket::shutdown_both, ec);
        sock_.close(ec);
        owner_.Remove(this);
    }

    Acceptor<EchoConn>& owner_;
    tcp::socket sock_;
    std::array<char, 256> buf_{};
};

// Echo connections of the server that `owner` will point at.
Acceptor<EchoConn>::Make echoing(Acceptor<EchoConn>*& owner) {
    return [&owner](tcp::socket s, int) { return std::make_shared<EchoConn>(*owner, std::move(s)); };
}

Listeners::Bind loopbackBind(bool reusePort) {
    auto first = std::make_shared<tcp::endpoint>(asio::ip::make_address("127.0.0.1"), 0);
    return [first, reusePort](tcp::acceptor& a, int i) -> Status {
        boost::system::error_code ec;
        a.open(tcp::v4(), ec);
        if (!ec && reusePort) a.set_option(ReusePort(true), ec);
        if (!ec) a.bind(*first, ec);
        if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) return Error(ec.message());
        if (i == 0) *first = a.local_endpoint();
        return Ok();
    };
}

struct Shape {
    const char* name;
    AcceptorOptions opts;
};

class AcceptorStop : public ::testing::TestWithParam<Shape> {};

// Stop with 50 connections open: every connection ends (its peer reads the
// end, its object is gone), every io thread is joined, and the lanes refuse
// further work.
TEST_P(AcceptorStop, EndsEveryConnectionAndJoinsEveryThread) {
    const AcceptorOptions opts = GetParam().opts;
    const int before = BaselineThreadCount();
    ASSERT_GT(before, 0);
    {
        Acceptor<EchoConn>* self = nullptr;
        Acceptor<EchoConn> srv(opts, echoing(self));
        self = &srv;
        ASSERT_TRUE(srv.Listen(loopbackBind(opts.listenerPerLane)).ok());
        const uint16_t port = srv.Port();
        ASSERT_NE(port, 0);
        srv.Start();
        EXPECT_EQ(ThreadCount(), before + opts.lanes * opts.threadsPerLane);

        asio::io_context cio;
        std::vector<tcp::socket> clients;
        for (int i = 0; i < 50; ++i) {
            clients.emplace_back(cio);
            clients.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
            const std::string msg = "ping" + std::to_string(i);
            asio::write(clients.back(), asio::buffer(msg));
            std::string back(msg.size(), '\0');
            asio::read(clients.back(), asio::buffer(back));
            ASSERT_EQ(back, msg);
        }
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return srv.Connections() == 50; }));
        EXPECT_EQ(g_alive.load(), 50);

        srv.Stop();
        EXPECT_EQ(srv.Connections(), 0u);
        EXPECT_EQ(g_alive.load(), 0);
        EXPECT_TRUE(ThreadsBackTo(before)) << ThreadCount() << " threads, " << before << " before";
        for (int i = 0; i < srv.Lanes(); ++i) EXPECT_FALSE(srv.Lane(i)->Post([] {})) << "lane " << i;
        for (auto& c : clients) {
            char b;
            boost::system::error_code ec;
            c.read_some(asio::buffer(&b, 1), ec);
            EXPECT_EQ(ec, asio::error::eof);
        }
        // A connection after the stop is refused.
        tcp::socket late(cio);
        boost::system::error_code ec;
        late.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        EXPECT_TRUE(ec);
    }
    EXPECT_TRUE(ThreadsBackTo(before)) << ThreadCount() << " threads, " << before << " before";
}

INSTANTIATE_TEST_SUITE_P(Shapes, AcceptorStop,
                         ::testing::Values(Shape{"SharedLane", {1, 4, false}}, Shape{"LanesOneListener", {3, 1, false}},
                                           Shape{"LanesOwnListeners", {4, 1, true}}),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

// A connection's own handler shuts the server down; the owner's join then
// finds every thread ending, and the other connections ended too.
TEST(Acceptor, ShutdownFromAnIoThread) {
    AcceptorOptions opts{2, 2, false};
    Acceptor<EchoConn>* self = nullptr;
    Acceptor<EchoConn> srv(opts, echoing(self));
    self = &srv;
    ASSERT_TRUE(srv.Listen(loopbackBind(false)).ok());
    srv.Start();
    asio::io_context cio;
    const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), srv.Port());
    tcp::socket a(cio), b(cio);
    a.connect(ep);
    b.connect(ep);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return srv.Connections() == 2; }));
    asio::write(a, asio::buffer(std::string("stop")));
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return srv.ShuttingDown(); }));
    srv.Join();
    EXPECT_EQ(srv.Connections(), 0u);
    EXPECT_EQ(g_alive.load(), 0);
    for (tcp::socket* s : {&a, &b}) {
        char c;
        boost::system::error_code ec;
        s->read_some(asio::buffer(&c, 1), ec);
        EXPECT_EQ(ec, asio::error::eof);
    }
}

// A bind that fails leaves nothing listening and reports the bind's error.
TEST(Acceptor, ListenFailureIsReported) {
    asio::io_context cio;
    tcp::acceptor taken(cio, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto busy = taken.local_endpoint();
    Acceptor<EchoConn> srv({1, 1, false}, [](tcp::socket, int) { return std::shared_ptr<EchoConn>(); });
    Status st = srv.Listen([busy](tcp::acceptor& a, int) -> Status {
        boost::system::error_code ec;
        a.open(tcp::v4(), ec);
        if (!ec) a.bind(busy, ec);
        if (ec) return Error("bind: " + ec.message());
        return Ok();
    });
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().text().find("bind: "), std::string::npos);
    EXPECT_EQ(srv.Port(), 0);
    srv.Stop();
}

}  // namespace
}  // namespace pellwin::asioserver
