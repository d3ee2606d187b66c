// TlsStream: TLS over a NetStream socket. Asio's ssl::stream runs the TLS
// engine over a layer in memory; this class moves the ciphertext between that
// layer and the socket itself. So a reader waiting for the rest of a record
// holds no lock a writer needs, writes never wait for reads, and deadlines and
// Close work as on plain TCP. The handshake runs on the first read or write
// (the client's connect starts it at once).
#pragma once

#include <boost/asio/ssl.hpp>

#include <atomic>
#include <memory>
#include <optional>

#include "qerpc/qetcp/netstream.h"

namespace pellwin::qetcp {

// The layer under the TLS engine: ciphertext in and out of buffers. A read
// with nothing buffered reports would_block, which ends the engine call; the
// stream then fetches more from the socket and calls the engine again.
class MemoryLayer {
public:
    using lowest_layer_type = tcp::socket::lowest_layer_type;
    using executor_type = tcp::socket::executor_type;

    explicit MemoryLayer(tcp::socket& socket) : socket_(&socket) {}

    lowest_layer_type& lowest_layer() { return socket_->lowest_layer(); }
    const lowest_layer_type& lowest_layer() const { return socket_->lowest_layer(); }
    executor_type get_executor() { return socket_->get_executor(); }

    template <typename MutableBuffers>
    size_t read_some(const MutableBuffers& buffers, boost::system::error_code& ec) {
        if (inPos_ == in_.size()) {
            ec = boost::asio::error::would_block;
            return 0;
        }
        size_t n = boost::asio::buffer_copy(buffers, boost::asio::buffer(in_.data() + inPos_, in_.size() - inPos_));
        inPos_ += n;
        if (inPos_ == in_.size()) {
            in_.clear();
            inPos_ = 0;
        }
        ec = {};
        return n;
    }

    template <typename ConstBuffers>
    size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec) {
        size_t n = 0;
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
            boost::asio::const_buffer b(*it);
            const auto* p = static_cast<const uint8_t*>(b.data());
            out_.insert(out_.end(), p, p + b.size());
            n += b.size();
        }
        ec = {};
        return n;
    }

    void PutInput(const uint8_t* p, size_t n) { in_.insert(in_.end(), p, p + n); }
    Bytes TakeOutput() { return std::exchange(out_, Bytes()); }
    bool HasOutput() const { return !out_.empty(); }

private:
    tcp::socket* socket_;
    Bytes in_;
    size_t inPos_ = 0;
    Bytes out_;
};

class TlsStream : public NetStream {
public:
    using Role = boost::asio::ssl::stream_base::handshake_type;

    // `ctx` must outlive nothing: the stream keeps it. A client names the host
    // it verifies (empty with verification off).
    TlsStream(tcp::socket socket, std::shared_ptr<boost::asio::ssl::context> ctx, Role role);
    ~TlsStream() override;

    // Client side: the name the server's certificate must carry (a DNS name
    // or an IP address); also sent as SNI when it is a name.
    Status SetVerifyHost(const std::string& host);
    // Runs the handshake now (the client's connect does).
    Status Handshake(Deadline deadline);

    Result<size_t> Read(uint8_t* buf, size_t n, Deadline deadline) override;
    Result<size_t> Write(const uint8_t* buf, size_t n, Deadline deadline) override;

private:
    void beforeClose() override;
    Status ensureHandshake(Deadline deadline);
    Status runHandshake(Deadline deadline);
    // Moves the engine's output to pending_; call with engineMu_ held.
    void collectOutputLocked();
    // Sends what is pending; call with writeMu_ held.
    Status flushPending(Deadline deadline);
    // Reads ciphertext from the socket into the engine's input.
    Status fetch(Deadline deadline);
    Error handshakeError(const boost::system::error_code& ec);

    std::shared_ptr<boost::asio::ssl::context> ctx_;
    Role role_;
    std::unique_ptr<boost::asio::ssl::stream<MemoryLayer>> ssl_;
    std::mutex engineMu_;  // the TLS engine and its memory layer
    std::mutex writeMu_;   // order of ciphertext on the socket
    Bytes pending_;        // engine output not sent yet (engineMu_)
    std::mutex handshakeMu_;
    std::atomic<bool> handshakeDone_{false};
    std::optional<Error> handshakeErr_;  // handshakeMu_
};

}  // namespace pellwin::qetcp
