// A TLS connection handed over whole: the stream past its handshake, on the
// I/O context it was made on. Boost's TLS stream cannot move to another
// executor, so that context comes along and a thread of its own runs it for
// as long as the stream is kept.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <memory>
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

    // The stream; whoever holds it keeps the owner, and so the thread, alive.
    static std::shared_ptr<Stream> Share(std::shared_ptr<TakenTls> owner);

private:
    std::shared_ptr<boost::asio::io_context> io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::optional<Stream> stream_;
    std::thread runner_;
};

}  // namespace pellwin::httpserver
