// The viewer connection over a plain or a TLS stream; included only by the
// source that makes each kind.
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <cstring>
#include <type_traits>

#include "baselib/common/clock.h"
#include "liveengine/flv/tag.h"
#include "liveengine/httpflv/server_impl.h"

namespace pellwin::liveengine::httpflv {

namespace beast = boost::beast;
namespace http = beast::http;
using Plain = beast::tcp_stream;
using Secure = beast::ssl_stream<beast::tcp_stream>;

namespace {

std::string endpointText(const tcp::endpoint& ep) {
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

}  // namespace

// One viewer: (TLS handshake,) the request header, then the FLV stream.
template <class Stream>
class Conn : public ConnBase, public hub::Subscriber, public std::enable_shared_from_this<Conn<Stream>> {
public:
    static constexpr bool kTls = std::is_same_v<Stream, Secure>;

    Conn(std::shared_ptr<Server::Impl> srv, Stream stream, uint64_t id)
        : srv_(std::move(srv)), stream_(std::move(stream)), buf_(srv_->cfg.Limits.headerBytes),
          parser_(srv_->cfg.Limits), queue_(srv_->cfg.QueueBytes), id_(id), startMs_(common::GetTimeMs()) {
        beast::error_code ec;
        tcp().socket().set_option(tcp::no_delay(true), ec);
        auto r = tcp().socket().remote_endpoint(ec);
        if (!ec) remote_ = endpointText(r);
    }

    void Start() override {
        tcp().expires_after(srv_->cfg.HeaderTimeout);
        if constexpr (kTls) {
            stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) {
                    self->closeNow("tls handshake: " + ec.message());
                    return;
                }
                self->readHeader();
            });
        } else {
            readHeader();
        }
    }

    void Shut() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->closeNow(""); });
    }

    // hub::Subscriber, from the publisher's thread.
    bool Send(const hub::PacketPtr& p, uint32_t ts) override {
        if (closed_.load()) return true;
        if (!queue_.Push(p, ts)) return false;
        if (!flushPosted_.exchange(true)) {
            asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
                self->flushPosted_.store(false);
                self->flush();
            });
        }
        return true;
    }
    void Close(bool publisherLeft) override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this(), publisherLeft] {
            self->subscribed_ = false;  // the hub has let go already
            if (!publisherLeft) {
                self->closeNow("");
                return;
            }
            // What is queued still goes out, then the stream ends.
            self->closeAfterFlush_ = true;
            self->flush();
        });
    }
    hub::SubscriberStat SubStat() const override {
        return {kTls ? "HTTPS-FLV" : "HTTP-FLV", remote_, startMs_, bytesOut_.load(), queue_.Bytes()};
    }
    hub::SessionEventInfo Event() const override {
        hub::SessionEventInfo e;
        e.SessionId = (kTls ? "HTTPSFLVSUB" : "HTTPFLVSUB") + std::to_string(id_);
        e.Protocol = kTls ? "HTTPS-FLV" : "HTTP-FLV";
        e.BaseType = "SUB";
        e.RemoteAddr = remote_;
        e.Url = "/live/" + name_ + ".flv";
        e.AppName = "live";
        e.StreamName = name_;
        e.HasOutSession = true;
        e.WroteBytesSum = bytesOut_.load();
        return e;
    }

private:
    beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }

    void readHeader() {
        http::async_read_header(stream_, buf_, parser_,
                                [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                    if (self->closed_.load()) return;
                                    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
                                        ec == asio::error::eof || ec == asio::error::connection_reset) {
                                        self->closeNow(ec == beast::error::timeout ? "header time-out" : "");
                                        return;
                                    }
                                    if (ec) {
                                        self->respond(http::status::bad_request);
                                        return;
                                    }
                                    self->onHeader();
                                });
    }

    void onHeader() {
        Route route = RouteOf(parser_.Method(), parser_.Target());
        if (route.status == 405) return respond(http::status::method_not_allowed);
        if (route.status != 200) return respond(http::status::not_found);
        name_ = route.name;
        if (route.head) {
            auto st = srv_->hub->Stat(name_);
            if (!st || !st->Pub) return respond(http::status::not_found);
            return writeOk(true);
        }
        // Subscribing first: the stream's headers and its next key frame
        // wait in the queue while the answer goes out.
        if (!srv_->hub->SubscribeIfLive(name_, std::static_pointer_cast<hub::Subscriber>(this->shared_from_this())))
            return respond(http::status::not_found);
        subscribed_ = true;
        writeOk(false);
    }

    template <class Message>
    void cors(Message& m) {
        if (!srv_->allowed(parser_.Origin())) return;
        m.set(http::field::access_control_allow_origin, parser_.Origin());
        m.set(http::field::vary, "Origin");
    }

    void respond(http::status status) {
        auto res = std::make_shared<http::response<http::string_body>>(status, parser_.Version() ? parser_.Version() : 11);
        res->set(http::field::content_type, "text/plain");
        if (status == http::status::method_not_allowed) res->set(http::field::allow, "GET, HEAD");
        cors(*res);
        res->body() = std::string(http::obsolete_reason(status)) + "\n";
        res->keep_alive(false);
        res->prepare_payload();
        tcp().expires_after(srv_->cfg.HeaderTimeout);
        http::async_write(stream_, *res, [self = this->shared_from_this(), res](beast::error_code, size_t) {
            self->closeNow("");
        });
    }

    void writeOk(bool head) {
        res_.emplace(http::status::ok, parser_.Version());
        res_->set(http::field::content_type, "video/x-flv");
        res_->set(http::field::cache_control, "no-cache");
        cors(*res_);
        res_->keep_alive(false);
        sr_.emplace(*res_);
        http::async_write_header(stream_, *sr_, [self = this->shared_from_this(), head](beast::error_code ec, size_t n) {
            self->bytesOut_.fetch_add(n);
            if (ec || head) {
                self->closeNow(ec ? ec.message() : "");
                return;
            }
            self->tcp().expires_never();
            self->headerSent_ = true;
            self->armRead();
            self->flush();
        });
    }

    // Viewers send nothing more; a read ends when they close.
    void armRead() {
        stream_.async_read_some(asio::buffer(rbuf_), [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (self->closed_.load()) return;
            if (ec) {
                self->closeNow("");
                return;
            }
            self->armRead();
        });
    }

    void flush() {
        if (!headerSent_ || writing_ || closed_.load()) return;
        std::vector<hub::SendQueue::Item> items = queue_.Take();
        if (!flvHeaderSent_) {
            // The file header's flags come with the first media tag: the
            // stream's headers are in front of it by then.
            early_.insert(early_.end(), items.begin(), items.end());
            bool media = std::any_of(early_.begin(), early_.end(), [](const hub::SendQueue::Item& i) {
                return i.packet->typeId != hub::kTypeData && !i.packet->sequenceHeader;
            });
            if (!media) {
                if (closeAfterFlush_) closeNow("");
                return;
            }
            items = std::move(early_);
            early_.clear();
        }
        if (items.empty()) {
            if (closeAfterFlush_) closeNow("");
            return;
        }
        // Per-viewer tag headers and sizes around the shared bodies.
        side_.assign(items.size() * (flv::kTagHeaderSize + 4) + (flvHeaderSent_ ? 0 : flv::kFileHeaderSize + 4), 0);
        bufs_.clear();
        size_t at = 0;
        auto put = [&](const uint8_t* p, size_t n) {
            std::memcpy(side_.data() + at, p, n);
            bufs_.push_back(asio::buffer(side_.data() + at, n));
            at += n;
        };
        if (!flvHeaderSent_) {
            bool audio = false, video = false;
            for (const auto& i : items) {
                audio = audio || i.packet->typeId == hub::kTypeAudio;
                video = video || i.packet->typeId == hub::kTypeVideo;
            }
            auto h = flv::FileHeader(audio, video);
            put(h.data(), h.size());
            flvHeaderSent_ = true;
        }
        for (const auto& i : items) {
            const hub::Packet& p = *i.packet;
            const uint32_t size = static_cast<uint32_t>(p.Size());
            auto th = flv::TagHeader(p.typeId, size, i.timestamp);
            put(th.data(), th.size());
            p.ForEach([&](const uint8_t* d, size_t n) { bufs_.push_back(asio::buffer(d, n)); });
            auto prev = flv::PreviousTagSize(static_cast<uint32_t>(flv::kTagHeaderSize) + size);
            put(prev.data(), prev.size());
        }
        inflight_ = std::move(items);
        writing_ = true;
        asio::async_write(stream_, bufs_, [self = this->shared_from_this()](beast::error_code ec, size_t n) {
            self->writing_ = false;
            self->bytesOut_.fetch_add(n);
            self->queue_.Done(self->inflight_);
            self->inflight_.clear();
            if (ec) {
                self->closeNow(ec.message());
                return;
            }
            self->flush();
        });
    }

    void closeNow(const std::string& reason) {
        if (closed_.exchange(true)) return;
        if (!reason.empty()) srv_->log->Debugf("liveengine, %s %s closed: %s.", kTls ? "https-flv" : "http-flv", remote_, reason);
        if (subscribed_) {
            subscribed_ = false;
            srv_->hub->Unsubscribe(name_, this);
        }
        beast::error_code ec;
        tcp().socket().shutdown(tcp::socket::shutdown_both, ec);
        tcp().close();
        srv_->remove(this);
    }

    std::shared_ptr<Server::Impl> srv_;
    Stream stream_;
    beast::flat_buffer buf_;
    RequestParser parser_;
    hub::SendQueue queue_;
    const uint64_t id_;
    const int64_t startMs_;
    std::string remote_;
    std::string name_;
    std::optional<http::response<http::empty_body>> res_;
    std::optional<http::response_serializer<http::empty_body>> sr_;
    std::array<uint8_t, 512> rbuf_{};
    bool subscribed_ = false;
    bool headerSent_ = false;
    bool flvHeaderSent_ = false;
    bool writing_ = false;
    bool closeAfterFlush_ = false;
    std::vector<hub::SendQueue::Item> early_, inflight_;
    Bytes side_;
    std::vector<asio::const_buffer> bufs_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> flushPosted_{false};
    std::atomic<uint64_t> bytesOut_{0};
};

}  // namespace pellwin::liveengine::httpflv
