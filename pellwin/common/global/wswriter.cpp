#include "common/global/wswriter.h"

#include <array>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include "logs/qelog.h"

namespace pellwin::global {

namespace asio = boost::asio;

namespace {

std::string remoteOf(const asio::ip::tcp::socket& s) {
    boost::system::error_code ec;
    const auto ep = s.remote_endpoint(ec);
    if (ec) return "";
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

}  // namespace

std::shared_ptr<QueuedWebsocket> QueuedWebsocket::Make(asio::ip::tcp::socket socket, WsWriteLimits limits) {
    return std::shared_ptr<QueuedWebsocket>(new QueuedWebsocket(std::move(socket), limits));
}

QueuedWebsocket::QueuedWebsocket(asio::ip::tcp::socket socket, WsWriteLimits limits)
    : strand_(asio::make_strand(socket.get_executor())),
      socket_(std::move(socket)),
      timer_(strand_),
      closeTimer_(strand_),
      limits_(limits),
      remote_(remoteOf(socket_)) {
    // Frames go out one by one as they come; waiting to fill a segment
    // would only add latency to small ones.
    boost::system::error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

std::shared_ptr<QueuedWebsocket> QueuedWebsocket::Make(Stream stream, WsWriteLimits limits) {
    return std::shared_ptr<QueuedWebsocket>(new QueuedWebsocket(std::move(stream), limits));
}

QueuedWebsocket::QueuedWebsocket(Stream stream, WsWriteLimits limits)
    : strand_(asio::make_strand(stream.get_executor())),
      socket_(stream.get_executor()),
      timer_(strand_),
      closeTimer_(strand_),
      limits_(limits),
      remote_(remoteOf(stream.next_layer().Tcp())) {
    ws_.emplace(std::move(stream));
    // One message, one frame: the client reads each push as it came.
    ws_->auto_fragment(false);
    ws_->binary(true);
    boost::system::error_code ec;
    ws_->next_layer().Tcp().set_option(asio::ip::tcp::no_delay(true), ec);
}

void QueuedWebsocket::AsyncRead(boost::beast::flat_buffer& buf, ReadDone done) {
    asio::dispatch(strand_, [self = shared_from_this(), &buf, done = std::move(done)]() mutable {
        if (!self->ws_ || !self->ws_->is_open()) {
            done(asio::error::not_connected, false);
            return;
        }
        self->ws_->async_read(buf, [self, done = std::move(done)](const boost::system::error_code& ec, size_t) {
            done(ec, self->ws_->got_binary());
        });
    });
}

namespace {

// The frame's payload behind the header the encoder wrote.
std::string_view payloadOf(std::string_view frame) {
    if (frame.size() < 2) return {};
    const unsigned len = static_cast<unsigned char>(frame[1]) & 0x7f;
    return frame.substr(len < 126 ? 2 : len == 126 ? 4 : 10);
}

}  // namespace

std::string QueuedWebsocket::CloseReason() const {
    std::lock_guard<std::mutex> l(mu_);
    return reason_;
}

Status QueuedWebsocket::Send(WsFramePtr frame) {
    if (!frame) return Error("websocket, no frame");
    const size_t n = frame->buf.size() - frame->start;
    {
        std::lock_guard<std::mutex> l(mu_);
        if (closed_.load()) return Error("websocket, closed");
        if (pendingBytes_ + n > static_cast<size_t>(limits_.queueBytes)) {
            closed_.store(true);
            reason_ = "queue over " + std::to_string(limits_.queueBytes) + " bytes";
        } else {
            queue_.push_back(std::move(frame));
            pendingBytes_ += n;
            if (writing_) return Ok();
            writing_ = true;
        }
    }
    if (closed_.load()) {
        const std::string why = CloseReason();
        asio::post(strand_, [self = shared_from_this(), why] { self->shut(why); });
        return Error::Format("websocket, %s, closed", why);
    }
    asio::post(strand_, [self = shared_from_this()] { self->writeNext(); });
    return Ok();
}

void QueuedWebsocket::writeNext() {
    WsFramePtr frame;
    uint64_t seq = 0;
    bool closing = false;
    {
        std::lock_guard<std::mutex> l(mu_);
        if (queue_.empty() || !sock().is_open()) {
            if (!closeCode_ || !sock().is_open()) {
                writing_ = false;
                return;
            }
            closing = true;
        } else {
            frame = queue_.front();
        }
        seq = ++writeSeq_;
    }
    if (closing) {
        writeClose();
        return;
    }
    auto self = shared_from_this();
    timer_.expires_after(std::chrono::milliseconds(limits_.writeTimeoutMs));
    timer_.async_wait(asio::bind_executor(strand_, [self, seq](const boost::system::error_code& ec) {
        if (ec) return;
        {
            std::lock_guard<std::mutex> l(self->mu_);
            if (seq != self->writeSeq_ || !self->writing_) return;
            self->closed_.store(true);
            self->reason_ = "write not done within " + std::to_string(self->limits_.writeTimeoutMs) + " ms";
        }
        self->shut(self->CloseReason());
    }));
    auto written = [self, frame](const boost::system::error_code& ec, size_t) {
        self->timer_.cancel();
        if (ec) {
            {
                std::lock_guard<std::mutex> l(self->mu_);
                self->writing_ = false;
                if (!self->closed_.exchange(true) && self->reason_.empty())
                    self->reason_ = ec.message();
            }
            self->shut(self->CloseReason());
            return;
        }
        {
            // A close that ran before this handler has
            // emptied the queue already.
            std::lock_guard<std::mutex> l(self->mu_);
            if (!self->queue_.empty()) {
                self->pendingBytes_ -= frame->buf.size() - frame->start;
                self->queue_.pop_front();
            }
        }
        self->writeNext();
    };
    const std::string_view v = frame->View();
    if (ws_) {
        const std::string_view p = payloadOf(v);
        ws_->async_write(asio::buffer(p.data(), p.size()), std::move(written));
    } else {
        asio::async_write(socket_, asio::buffer(v.data(), v.size()), asio::bind_executor(strand_, std::move(written)));
    }
}

void QueuedWebsocket::writeClose() {
    uint16_t code = 0;
    {
        std::lock_guard<std::mutex> l(mu_);
        code = *closeCode_;
    }
    auto self = shared_from_this();
    if (ws_) {
        // The library answers the client's close and ends the socket; the
        // bound's timer cuts a client that never answers.
        ws_->async_close(boost::beast::websocket::close_reason(code),
                         [self](const boost::system::error_code&) { self->shut(""); });
        return;
    }
    // The raw form's close frame: final, opcode 8, the two bytes of the code.
    const auto hi = static_cast<unsigned char>(code >> 8), lo = static_cast<unsigned char>(code & 0xff);
    auto frame = std::make_shared<std::array<unsigned char, 4>>(std::array<unsigned char, 4>{0x88, 0x02, hi, lo});
    asio::async_write(socket_, asio::buffer(*frame),
                      asio::bind_executor(strand_, [self, frame](const boost::system::error_code&, size_t) {
                          self->shut("");
                      }));
}

void QueuedWebsocket::shut(const std::string& reason) {
    auto& s = sock();
    if (s.is_open()) {
        if (!reason.empty()) logs::DefaultLog()->Warnf("websocket, conn: %s, closed: %s.", remote_, reason);
        boost::system::error_code ec;
        s.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        s.close(ec);
        timer_.cancel();
        std::lock_guard<std::mutex> l(mu_);
        queue_.clear();
        pendingBytes_ = 0;
    }
    closeTimer_.cancel();
    ended();
}

void QueuedWebsocket::ended() {
    std::function<void()> cb;
    {
        std::lock_guard<std::mutex> l(mu_);
        cb = std::move(ended_);
        ended_ = nullptr;
    }
    if (cb) cb();
}

void QueuedWebsocket::Close() {
    closed_.store(true);
    asio::post(strand_, [self = shared_from_this()] { self->shut(""); });
}

void QueuedWebsocket::CloseAfterQueued(uint16_t code, std::chrono::milliseconds within, std::function<void()> ended) {
    bool start = false;
    {
        std::lock_guard<std::mutex> l(mu_);
        closed_.store(true);
        if (closeCode_) {
            // A close is on its way already: this caller waits for its end too.
            auto first = std::move(ended_);
            ended_ = [first = std::move(first), then = std::move(ended)] {
                if (first) first();
                if (then) then();
            };
        } else {
            closeCode_ = code;
            ended_ = std::move(ended);
            start = !writing_;
            if (start) writing_ = true;
        }
    }
    asio::post(strand_, [self = shared_from_this(), within, start] {
        if (!self->sock().is_open()) {
            self->ended();
            return;
        }
        self->closeTimer_.expires_after(within);
        auto cut = [self, within](const boost::system::error_code& ec) {
            if (ec) return;
            self->shut("close not done within " + std::to_string(within.count()) + " ms");
        };
        self->closeTimer_.async_wait(asio::bind_executor(self->strand_, std::move(cut)));
        if (start) self->writeNext();
    });
}

}  // namespace pellwin::global
