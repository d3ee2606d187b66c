/*
 * Runs TLS by alternating two steps: the engine works on memory buffers under engineMu_, and
 * ciphertext then moves to or from the socket with that lock released. Read and Write first pass
 * through ensureHandshake; engine output collects in pending_ and leaves through flushPending,
 * while fetch supplies input when the engine reports would_block. Where locks nest, the order is
 * handshakeMu_, writeMu_, engineMu_; taking them the other way round could deadlock.
 */
#include "qerpc/qetcp/tlsstream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <boost/asio/ip/address.hpp>

#include <algorithm>

namespace pellwin::qetcp {
namespace {

constexpr size_t kFetchSize = 16 * 1024 + 512;  // one TLS record and its overhead

// stream_truncated means that the peer closed the connection without a TLS closing alert; Read
// reports it as an ordinary end of stream.
bool isEof(const boost::system::error_code& ec) {
    return ec == boost::asio::error::eof || ec == boost::asio::ssl::error::stream_truncated;
}

}  // namespace

TlsStream::TlsStream(tcp::socket socket, std::shared_ptr<boost::asio::ssl::context> ctx, Role role)
    : NetStream(std::move(socket), true), ctx_(std::move(ctx)), role_(role) {
    ssl_ = std::make_unique<boost::asio::ssl::stream<MemoryLayer>>(socket_, *ctx_);
}

TlsStream::~TlsStream() = default;

// Must run before the handshake, which sends the SNI and checks the certificate. A host that
// parses as an IP address is matched against the certificate's address entries and sends no SNI;
// any other text is treated as a DNS name.
Status TlsStream::SetVerifyHost(const std::string& host) {
    SSL* s = ssl_->native_handle();
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    X509_VERIFY_PARAM* param = SSL_get0_param(s);
    if (!ec) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
            return Error::Format("tls: bad host address %s", host);
        return Ok();
    }
    SSL_set_tlsext_host_name(s, host.c_str());
    if (X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1)
        return Error::Format("tls: bad host name %s", host);
    return Ok();
}

Status TlsStream::Handshake(Deadline deadline) {
    Use use(*this);
    if (!use.ok()) return closedError("read");
    return ensureHandshake(deadline);
}

Status TlsStream::ensureHandshake(Deadline deadline) {
    if (handshakeDone_.load(std::memory_order_acquire)) return Ok();
    std::lock_guard<std::mutex> hold(handshakeMu_);
    // Tested again under the lock: a task that waited here while another ran the handshake must
    // not start a second one.
    if (!handshakeDone_.load(std::memory_order_relaxed)) {
        auto st = runHandshake(deadline);
        if (!st) handshakeErr_ = st.error();
        handshakeDone_.store(true, std::memory_order_release);
    }
    if (handshakeErr_) return *handshakeErr_;
    return Ok();
}

Status TlsStream::runHandshake(Deadline deadline) {
    for (;;) {
        boost::system::error_code ec;
        {
            std::lock_guard<std::mutex> l(engineMu_);
            ssl_->handshake(role_, ec);
            collectOutputLocked();
        }
        {
            std::lock_guard<std::mutex> w(writeMu_);
            // Flushed before ec is examined. On success the engine's last message may still be in
            // pending_, on failure its alert may be, and on would_block the peer may need this
            // output before it answers.
            auto st = flushPending(deadline);
            if (!st) return st.error();
        }
        if (!ec) return Ok();
        if (ec != boost::asio::error::would_block) return handshakeError(ec);
        auto st = fetch(deadline);
        if (!st) {
            // A peer that hangs up during the handshake is reported with handshake text instead of
            // a bare EOF.
            if (st.error().isEof()) return Error("tls: handshake: EOF");
            return st.error();
        }
    }
}

// Asks for the verify result first because it names the certificate problem, where ec carries only
// the engine's general message.
Error TlsStream::handshakeError(const boost::system::error_code& ec) {
    long verify = SSL_get_verify_result(ssl_->native_handle());
    if (verify != X509_V_OK)
        return Error::Format("tls: failed to verify certificate: %s", X509_verify_cert_error_string(verify));
    return Error::Format("tls: handshake: %s", ec.message());
}

void TlsStream::collectOutputLocked() {
    MemoryLayer& layer = ssl_->next_layer();
    // Appended, not assigned: pending_ may still hold records from a Read that found writeMu_
    // taken, and records must leave in the order the engine made them.
    if (layer.HasOutput()) Append(pending_, layer.TakeOutput());
}

// Takes the whole backlog under engineMu_ but sends it without that lock, so a slow socket does
// not stop a Read from decrypting. It loops because such a Read can add output during the send.
Status TlsStream::flushPending(Deadline deadline) {
    for (;;) {
        Bytes out;
        {
            std::lock_guard<std::mutex> l(engineMu_);
            out.swap(pending_);
        }
        if (out.empty()) return Ok();
        auto st = sendAll(out.data(), out.size(), deadline);
        if (!st) return st;
    }
}

Status TlsStream::fetch(Deadline deadline) {
    uint8_t buf[kFetchSize];
    // The wait for the socket comes before engineMu_ is taken, so writers can encrypt meanwhile.
    auto n = recvSome(buf, sizeof buf, deadline);
    if (!n.ok()) return n.error();
    std::lock_guard<std::mutex> l(engineMu_);
    ssl_->next_layer().PutInput(buf, n.value());
    return Ok();
}

Result<size_t> TlsStream::Read(uint8_t* buf, size_t n, Deadline deadline) {
    Use use(*this);
    if (!use.ok()) return closedError("read");
    auto hs = ensureHandshake(deadline);
    if (!hs) return hs.error();
    for (;;) {
        // Tested on every turn, so an expired deadline fails the call even when plaintext is
        // already buffered, and records that yield no plaintext cannot keep the loop going past
        // it.
        if (deadline != kNoDeadline && Clock::now() >= deadline) return opError("read", "i/o timeout");
        boost::system::error_code ec;
        size_t got = 0;
        bool output = false;
        {
            std::lock_guard<std::mutex> l(engineMu_);
            got = ssl_->read_some(boost::asio::buffer(buf, n), ec);
            collectOutputLocked();
            output = !pending_.empty();
        }
        // Output of a read (a key update answer) goes with the next write,
        // or now when no writer holds the socket.
        if (output && writeMu_.try_lock()) {
            // try_lock already took the mutex; adopt_lock only hands it to the guard for release.
            std::lock_guard<std::mutex> w(writeMu_, std::adopt_lock);
            (void)flushPending(deadline);
        }
        if (!ec) return got;
        if (isEof(ec)) return Error::Eof();
        if (ec != boost::asio::error::would_block) return opError("read", "tls: " + ec.message());
        auto st = fetch(deadline);
        if (!st) return st.error();
    }
}

Result<size_t> TlsStream::Write(const uint8_t* buf, size_t n, Deadline deadline) {
    Use use(*this);
    if (!use.ok()) return closedError("write");
    auto hs = ensureHandshake(deadline);
    if (!hs) return hs.error();
    // Held over all slices, so the data of two concurrent writers cannot interleave. A call with
    // 150000 bytes goes out as 65536, 65536 and 18928.
    std::lock_guard<std::mutex> w(writeMu_);
    // In slices, so a large frame never sits whole as ciphertext in memory.
    constexpr size_t kSlice = 64 * 1024;
    for (size_t done = 0; done < n;) {
        size_t len = std::min(kSlice, n - done);
        boost::system::error_code ec;
        {
            std::lock_guard<std::mutex> l(engineMu_);
            // MemoryLayer::write_some accepts any amount, so the engine takes the whole slice
            // without waiting for the socket.
            boost::asio::write(*ssl_, boost::asio::buffer(buf + done, len), ec);
            collectOutputLocked();
        }
        if (ec) return opError("write", "tls: " + ec.message());
        auto st = flushPending(deadline);
        if (!st) return st.error();
        done += len;
    }
    return n;
}

void TlsStream::beforeClose() {
    // A closing alert when the handshake went through; best effort, no wait.
    {
        std::lock_guard<std::mutex> hold(handshakeMu_);
        if (!handshakeDone_.load() || handshakeErr_) return;
    }
    std::lock_guard<std::mutex> w(writeMu_);
    Bytes out;
    {
        std::lock_guard<std::mutex> l(engineMu_);
        boost::system::error_code ec;
        ssl_->shutdown(ec);  // stops at would_block: the peer's alert is not awaited
        collectOutputLocked();
        // Takes leftover output from earlier reads together with the alert, keeping the record
        // order.
        out.swap(pending_);
    }
    // MSG_DONTWAIT gives up when the socket buffer is full, and MSG_NOSIGNAL prevents a SIGPIPE if
    // the peer has gone.
    if (!out.empty()) (void)::send(NativeHandle(), out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace pellwin::qetcp
