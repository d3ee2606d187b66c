#include "common/global/wswriter.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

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
      limits_(limits),
      remote_(remoteOf(socket_)) {
    // Frames go out one by one as they come; waiting to fill a segment
    // would only add latency to small ones.
    boost::system::error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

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
    {
        std::lock_guard<std::mutex> l(mu_);
        if (queue_.empty() || !socket_.is_open()) {
            writing_ = false;
            return;
        }
        frame = queue_.front();
        seq = ++writeSeq_;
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
    const std::string_view v = frame->View();
    asio::async_write(socket_, asio::buffer(v.data(), v.size()),
                      asio::bind_executor(strand_, [self, frame](const boost::system::error_code& ec, size_t) {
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
                              std::lock_guard<std::mutex> l(self->mu_);
                              self->pendingBytes_ -= frame->buf.size() - frame->start;
                              self->queue_.pop_front();
                          }
                          self->writeNext();
                      }));
}

void QueuedWebsocket::shut(const std::string& reason) {
    if (!socket_.is_open()) return;
    if (!reason.empty()) logs::DefaultLog()->Warnf("websocket, conn: %s, closed: %s.", remote_, reason);
    boost::system::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    timer_.cancel();
    std::lock_guard<std::mutex> l(mu_);
    queue_.clear();
    pendingBytes_ = 0;
}

void QueuedWebsocket::Close() {
    closed_.store(true);
    asio::post(strand_, [self = shared_from_this()] { self->shut(""); });
}

}  // namespace pellwin::global
