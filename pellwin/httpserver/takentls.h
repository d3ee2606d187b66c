// A TLS connection handed over whole: the stream past its handshake, on the
// I/O context it was made on. Boost's TLS stream cannot move to another
// executor, so that context comes along and one of the shared executor's
// loops runs it for as long as the stream is kept.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace pellwin::httpserver {

class TakenTls {
public:
    using Stream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    // `io` is the stream's own context; nothing else may run it from now on.
    TakenTls(std::shared_ptr<boost::asio::io_context> io, Stream stream);
    ~TakenTls();
    TakenTls(const TakenTls&) = delete;
    TakenTls& operator=(const TakenTls&) = delete;

    // The stream; whoever holds it keeps the owner, and so the loop, alive.
    static std::shared_ptr<Stream> Share(std::shared_ptr<TakenTls> owner);

private:
    std::shared_ptr<boost::asio::io_context> io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::optional<Stream> stream_;
    // The loop's end, shared: the owner may go from inside the loop itself.
    struct Loop {
        std::mutex mu;
        std::condition_variable ended;
        bool running = false;
        std::thread::id thread;
    };
    std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
};

}  // namespace pellwin::httpserver
