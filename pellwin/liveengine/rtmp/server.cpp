/*
 * Accepts RTMP connections and joins each to the hub as the publisher or a player of a stream.
 * Incoming bytes go through received, chunks and handle, which sends commands to the connection's
 * state and media to the hub; the hub passes packets to players through Send, which queues them
 * for flush to write. Apart from Send and the stat methods, a connection's work runs on its own
 * strand, so most fields need no lock. What other threads read is atomic, fixed at construction or
 * guarded by infoMu_. Every way out ends in closeNow, which also leaves the hub.
 */
#include "liveengine/rtmp/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <deque>

#include "asioserver/acceptor.h"
#include "baselib/common/clock.h"
#include "liveengine/hub/listen.h"
#include "liveengine/rtmp/amf0.h"
#include "liveengine/rtmp/chunk.h"
#include "liveengine/rtmp/control.h"
#include "liveengine/rtmp/handshake.h"

namespace pellwin::liveengine::rtmp {

namespace asio = boost::asio;
using asio::ip::tcp;
using amf0::Value;

namespace {

std::string endpointText(const tcp::endpoint& ep) {
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

// Gives each kind of media its own chunk stream: audio 4, video 6 and everything else 5.
uint32_t csidOf(uint8_t typeId) {
    return typeId == kAudio ? kAudioCsid : typeId == kVideo ? kVideoCsid : kDataCsid;
}

}  // namespace

class ServerConn;

// State behind Server. Members are initialised in the order declared, and that order matters: hub
// refers into hubRef, and updateStrand comes from a lane of acceptor, so neither may move above
// its source.
struct Server::Impl {
    Impl(ServerConfig c, std::shared_ptr<hub::Hub> h, bool own);

    ServerConfig cfg;
    std::shared_ptr<hub::Hub> hubRef;
    hub::Hub& hub;
    hub::LogPtr log;
    const bool ownsHub;  // else the hub's owner tells the server-wide hooks
    asioserver::Acceptor<ServerConn> acceptor;
    asio::any_io_executor updateStrand;
    asio::steady_timer updateTimer;  // on updateStrand
    // Stop does not clear this, so a server that has listened once cannot be started again.
    bool listening = false;
    bool started = false;
    // Needs no lock or atomic as long as it is touched on updateStrand alone.
    bool stopping = false;  // on updateStrand
    std::atomic<uint64_t> nextId{0};

    void armUpdate();
};

// One connection: handshake, then a publisher or a player of one stream.
class ServerConn : public hub::Publisher, public hub::Subscriber, public std::enable_shared_from_this<ServerConn> {
public:
    // The socket's executor is the connection's strand.
    ServerConn(Server::Impl& srv, tcp::socket s, uint64_t id)
        : srv_(srv), sock_(std::move(s)), strand_(sock_.get_executor()), timer_(strand_),
          reader_(ChunkLimits{srv.cfg.MaxMessage, 16u << 20, 64}), queue_(srv.cfg.QueueBytes),
          id_(id), startMs_(common::GetTimeMs()) {
        // The peer may be gone already, so errors land in ec instead of being thrown; remote_ then
        // stays empty.
        boost::system::error_code ec;
        sock_.set_option(tcp::no_delay(true), ec);
        auto r = sock_.remote_endpoint(ec);
        if (!ec) remote_ = endpointText(r);
    }

    // Kept apart from the constructor because shared_from_this works only once a shared_ptr owns
    // the object.
    void Start() {
        timer_.expires_after(srv_.cfg.HandshakeTimeout);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            // The flag matters when the timer has expired and its handler is already queued as the
            // handshake ends: cancel can no longer stop that handler.
            if (!ec && !self->handshaken_) self->closeNow("handshake time-out");
        });
        armRead();
    }

    // From any thread.
    void Shut() {
        // Posted because closeNow touches the socket and timer, which belong to the strand. The
        // empty reason keeps it out of the log.
        asio::post(strand_, [self = shared_from_this()] { self->closeNow(""); });
    }

    // hub::Subscriber, from the publisher's strand.
    bool Send(const hub::PacketPtr& p, uint32_t ts) override {
        // A closed connection takes the packet and drops it; false is returned only when the queue
        // refuses one.
        if (closed_.load()) return true;
        if (!queue_.Push(p, ts)) return false;
        // A burst of 50 packets posts one flush, not 50. The flag is cleared before flush takes
        // the queue, so a packet pushed after that posts a new one, and a packet pushed earlier is
        // picked up by the flush already on its way.
        if (!flushPosted_.exchange(true)) {
            asio::post(strand_, [self = shared_from_this()] {
                self->flushPosted_.store(false);
                self->flush();
            });
        }
        return true;
    }
    void Close(bool publisherLeft) override {
        if (!publisherLeft) {
            Shut();
            return;
        }
        // A player hears that the stream ended, then the connection closes.
        asio::post(strand_, [self = shared_from_this()] {
            if (self->closed_.load()) return;
            // Cleared first, so that leave does not unsubscribe from a stream that has ended.
            self->playing_ = false;
            self->control(UserControlMsg(kStreamEOF, kMediaStreamId));
            self->control(OnStatusMsg("status", "NetStream.Play.UnpublishNotify", self->stream_ + " is unpublished.",
                                      kMediaStreamId));
            self->control(OnStatusMsg("status", "NetStream.Play.Stop", "Stopped playing " + self->stream_ + ".",
                                      kMediaStreamId));
            // flush closes the connection only when nothing is left to send. If no write is
            // running, the first control call above starts one with the EOF event and any queued
            // media, the two status messages follow in a second write, and the flush after that
            // finds nothing and closes.
            self->closeAfterFlush_ = true;
            self->flush();
        });
    }
    // Takes no lock: remote_ and startMs_ do not change after construction, and the byte count is
    // atomic.
    hub::SubscriberStat SubStat() const override {
        return {"RTMP", remote_, startMs_, bytesOut_.load(), queue_.Bytes()};
    }
    hub::SessionEventInfo Event() const override {
        std::lock_guard<std::mutex> l(infoMu_);
        hub::SessionEventInfo e;
        // Connection 7 is "RTMPPUBSUB7" as a publisher and "RTMPSUB7" as a player.
        e.SessionId = (publishing_ ? "RTMPPUBSUB" : "RTMPSUB") + std::to_string(id_);
        e.Protocol = "RTMP";
        e.BaseType = publishing_ ? "PUB" : "SUB";
        e.RemoteAddr = remote_;
        e.Url = tcUrl_ + "/" + stream_;
        e.AppName = app_;
        e.StreamName = stream_;
        e.UrlParam = param_;
        e.HasInSession = publishing_;
        e.HasOutSession = !publishing_;
        e.ReadBytesSum = bytesIn_.load();
        e.WroteBytesSum = bytesOut_.load();
        return e;
    }

    // hub::Publisher.
    hub::PublisherStat PubStat() const override {
        // pubStat_ is copied under the lock and the live byte count filled in after. That count
        // covers all bytes read, the handshake included.
        std::lock_guard<std::mutex> l(infoMu_);
        hub::PublisherStat st = pubStat_;
        st.BytesIn = bytesIn_.load();
        return st;
    }

private:
    void armRead() {
        // Only one read runs at a time, since all of them fill rbuf_; the next is started after
        // received is done with the data. The captured self keeps the connection alive meanwhile.
        sock_.async_read_some(asio::buffer(rbuf_), [self = shared_from_this()](const boost::system::error_code& ec,
                                                                                size_t n) {
            if (self->closed_.load()) return;
            if (ec) {
                // A peer that simply hangs up is a normal end, so the reason is left empty and
                // nothing is logged.
                self->closeNow(ec == asio::error::eof ? "" : ec.message());
                return;
            }
            self->bytesIn_.fetch_add(n);
            if (!self->received(self->rbuf_.data(), n)) return;
            self->armRead();
        });
    }

    // false once the connection closed.
    bool received(const uint8_t* data, size_t n) {
        // Handshake blocks can arrive in pieces or run together, so bytes are gathered in hs_. If
        // the first read brings 1600 bytes, 1537 are C0 and C1 and the other 63 are kept as the
        // start of C2.
        if (!handshaken_) {
            hs_.insert(hs_.end(), data, data + n);
            if (!sentS_ && hs_.size() >= 1 + kHandshakeSize) {
                auto s = ServerHandshake(hs_.data(), hs_.size());
                if (!s) {
                    closeNow(s.error().text());
                    return false;
                }
                // The answer is raw bytes, not a chunked message, but uses the same queue, so it
                // goes out ahead of any later message.
                control(std::move(s).value());
                hs_.erase(hs_.begin(), hs_.begin() + 1 + kHandshakeSize);
                sentS_ = true;
            }
            if (!sentS_ || hs_.size() < kHandshakeSize) return true;
            handshaken_ = true;
            timer_.cancel();
            // What follows C2 is already chunk data, often the connect command, and must go to the
            // reader. It is copied out because hs_ is emptied next.
            Bytes rest(hs_.begin() + kHandshakeSize, hs_.end());
            hs_.clear();
            hs_.shrink_to_fit();
            return rest.empty() || chunks(rest.data(), rest.size());
        }
        return chunks(data, n);
    }

    bool chunks(const uint8_t* data, size_t n) {
        std::vector<Message> msgs;
        auto st = reader_.Feed(data, n, msgs);
        // Messages that were complete before a bad chunk are handled before the error closes the
        // connection.
        for (auto& m : msgs) {
            // Handling a message can close the connection; the rest of the batch is then dropped.
            if (closed_.load()) return false;
            handle(m);
        }
        if (!st) {
            closeNow(st.error().text());
            return false;
        }
        // An acknowledgement is due once a full window has come in since the last one. peerWindow_
        // is 0 until the peer announces a window, and none is sent before that.
        if (peerWindow_ > 0 && bytesIn_.load() - lastAck_ >= peerWindow_) {
            lastAck_ = bytesIn_.load();
            control(AckMsg(static_cast<uint32_t>(lastAck_)));
        }
        return !closed_.load();
    }

    void handle(Message& m) {
        switch (m.typeId) {
        case kWindowAckSize:
            if (m.payload.size() >= 4) peerWindow_ = ReadBe32(m.payload.data());
            break;
        case kUserControl:
            // The body is a two-byte event, high byte first, then a four-byte value that the reply
            // must echo. So 00 06 and a value need at least 6 bytes.
            if (m.payload.size() >= 6 && (m.payload[0] << 8 | m.payload[1]) == kPingRequest)
                control(UserControlMsg(kPingResponse, ReadBe32(m.payload.data() + 2)));
            break;
        case kCommandAmf0: command(m); break;
        case kDataAmf0: data(m); break;
        case kAudio:
        case kVideo: media(m); break;
        default: break;  // acknowledgements, bandwidth, aborts and unknown types
        }
    }

    void command(Message& m) {
        auto v = amf0::DecodeAll(m.payload.data(), m.payload.size());
        if (!v) {
            closeNow(v.error().text());
            return;
        }
        auto& vals = v.value();
        // A message whose first value is not a name is ignored; one that does not decode closes
        // the connection.
        if (vals.empty() || !vals[0].IsString()) return;
        const std::string& name = vals[0].Text();
        double txn = vals.size() > 1 ? vals[1].number : 0;
        // Gives null for a missing argument. The values are name, transaction, command object and
        // then arguments, so the stream name of publish and play is at index 3.
        auto arg = [&](size_t i) -> const Value* { return vals.size() > i ? &vals[i] : nullptr; };
        if (name == "connect") {
            connect(txn, arg(2));
        } else if (name == "releaseStream" || name == "FCPublish" || name == "_checkbw") {
            command({Value::String("_result"), Value::Number(txn), Value::Null()});
        } else if (name == "createStream") {
            command({Value::String("_result"), Value::Number(txn), Value::Null(), Value::Number(kMediaStreamId)});
        } else if (name == "publish") {
            publish(arg(3) ? arg(3)->Text() : "");
        } else if (name == "play") {
            play(arg(3) ? arg(3)->Text() : "");
        } else if (name == "deleteStream" || name == "FCUnpublish" || name == "closeStream") {
            // Leaves the hub but keeps the connection open. A player may play again after this; a
            // publisher may not start again, since publishing_ stays set.
            leave();
        }
        // Anything else (getStreamLength, ...) is ignored.
    }

    void connect(double txn, const Value* obj) {
        // A missing object or app reads as an empty name, which is refused below. Trailing slashes
        // are dropped, so "live/" is accepted as "live".
        std::string app = obj ? obj->Get("app") ? obj->Get("app")->Text() : "" : "";
        while (!app.empty() && app.back() == '/') app.pop_back();
        if (app != "live") {
            closeNow("app \"" + app + "\" is not served");
            return;
        }
        std::string tcUrl = obj && obj->Get("tcUrl") ? obj->Get("tcUrl")->Text() : "";
        std::string flash = obj && obj->Get("flashVer") ? obj->Get("flashVer")->Text() : "";
        {
            std::lock_guard<std::mutex> l(infoMu_);
            app_ = app;
            tcUrl_ = tcUrl;
        }
        connected_ = true;
        control(WindowAckSizeMsg(kWindowSize));
        control(SetPeerBandwidthMsg(kWindowSize, 2));
        // Must come before the reply: command cuts its messages at kOutChunkSize, which the peer
        // can parse only after being told of that size.
        control(SetChunkSizeMsg(kOutChunkSize));
        command({Value::String("_result"), Value::Number(txn),
                 Value::Object({{"fmsVer", Value::String("FMS/3,0,1,123")}, {"capabilities", Value::Number(31)}}),
                 Value::Object({{"level", Value::String("status")},
                                {"code", Value::String("NetConnection.Connect.Success")},
                                {"description", Value::String("Connection succeeded.")},
                                {"objectEncoding", Value::Number(0)}})});
        const auto& hooks = srv_.hub.GetHooks();
        if (hooks.OnRtmpConnect) {
            hub::RtmpConnectInfo info{srv_.cfg.ServerId, "RTMP" + std::to_string(id_), remote_, app, flash, tcUrl};
            hub::CallHook(*srv_.log, "OnRtmpConnect", [&] { hooks.OnRtmpConnect(info); });
        }
    }

    // Splits "cam?x=1" into the stream "cam" and the parameters "x=1". The hub knows the stream by
    // the part before the question mark, so publishers and players with different queries still
    // meet.
    void nameOf(const std::string& full) {
        std::lock_guard<std::mutex> l(infoMu_);
        auto q = full.find('?');
        stream_ = full.substr(0, q);
        param_ = q == std::string::npos ? "" : full.substr(q + 1);
    }

    void publish(const std::string& full) {
        // publish needs a connect first, and a connection has one role at a time.
        if (!connected_ || publishing_ || playing_) {
            closeNow("publish out of order");
            return;
        }
        nameOf(full);
        {
            std::lock_guard<std::mutex> l(infoMu_);
            // Set before StartPublish, so Event and PubStat already describe a publisher if the
            // hub asks during that call.
            publishing_ = true;
            pubStat_ = {"RTMP", remote_, common::GetTimeMs(), 0, "", "", 0, 0};
        }
        auto st = srv_.hub.StartPublish(stream_, std::static_pointer_cast<hub::Publisher>(shared_from_this()));
        if (!st) {
            {
                std::lock_guard<std::mutex> l(infoMu_);
                // Undone on refusal, so that Event no longer reports a publisher. live_ was never
                // set, so closing later does not stop the stream of whoever holds the name.
                publishing_ = false;
            }
            control(OnStatusMsg("error", st.error().text(), "Stream " + stream_ + " is not free.", kMediaStreamId));
            // Closing right away could lose the error message; this lets it go out first.
            closeAfterFlush_ = true;
            flush();
            return;
        }
        live_ = true;
        control(OnStatusMsg("status", "NetStream.Publish.Start", "Start publishing.", kMediaStreamId));
        lastMedia_ = std::chrono::steady_clock::now();
        // Uses the timer that the handshake no longer needs.
        armIdle(srv_.cfg.PublishIdle);
    }

    // media only notes the time of each packet, and the timer works out the rest when it fires,
    // which saves resetting it per packet. With a PublishIdle of 10 s and the last packet at 7 s,
    // it fires at 10 s, finds 3 s of silence and waits 7 s more, until 17 s.
    void armIdle(std::chrono::steady_clock::duration after) {
        timer_.expires_after(after);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            // Cancelling the timer sets ec. The live_ check ends the chain after a publisher has
            // left but kept its connection.
            if (ec || self->closed_.load() || !self->live_) return;
            auto silent = std::chrono::steady_clock::now() - self->lastMedia_;
            if (silent >= self->srv_.cfg.PublishIdle) {
                self->closeNow("publisher silent");
                return;
            }
            self->armIdle(self->srv_.cfg.PublishIdle - silent);
        });
    }

    void play(const std::string& full) {
        if (!connected_ || publishing_ || playing_) {
            closeNow("play out of order");
            return;
        }
        nameOf(full);
        playing_ = true;
        control(UserControlMsg(kStreamBegin, kMediaStreamId));
        control(OnStatusMsg("status", "NetStream.Play.Reset", "Playing and resetting " + stream_ + ".", kMediaStreamId));
        control(OnStatusMsg("status", "NetStream.Play.Start", "Started playing " + stream_ + ".", kMediaStreamId));
        // Subscribed last, so the stream begin event and both status messages are queued before
        // any packet can arrive through Send.
        srv_.hub.Subscribe(stream_, std::static_pointer_cast<hub::Subscriber>(shared_from_this()));
    }

    // Can be called more than once, by a command and then by closeNow. Each flag is cleared before
    // the hub is called, so a repeated or nested call does nothing.
    void leave() {
        if (live_) {
            live_ = false;
            srv_.hub.StopPublish(stream_, this);
        }
        if (playing_) {
            playing_ = false;
            srv_.hub.Unsubscribe(stream_, this);
        }
    }

    void data(Message& m) {
        if (!live_) return;
        auto v = amf0::DecodeAll(m.payload.data(), m.payload.size());
        if (!v) {
            closeNow(v.error().text());
            return;
        }
        auto& vals = v.value();
        // With "@setDataFrame", "onMetaData" and the values, at is 1 and the metadata is at index
        // 2; without the wrapper at is 0 and it is at index 1. The check below drops messages too
        // short for that.
        size_t at = !vals.empty() && vals[0].Text() == "@setDataFrame" ? 1 : 0;
        if (vals.size() <= at + 1 || vals[at].Text() != "onMetaData") return;
        const Value& meta = vals[at + 1];
        {
            std::lock_guard<std::mutex> l(infoMu_);
            // A field missing from the metadata leaves the earlier figure as it was.
            if (auto w = meta.Get("width")) pubStat_.VideoWidth = static_cast<int>(w->number);
            if (auto h = meta.Get("height")) pubStat_.VideoHeight = static_cast<int>(h->number);
        }
        // Viewers get onMetaData itself, without the publisher's wrapper.
        Bytes body = amf0::EncodeAll({Value::String("onMetaData"), meta});
        srv_.hub.Write(stream_, this, hub::MakePacket(hub::kTypeData, 0, std::move(body)));
    }

    void media(Message& m) {
        if (!live_) return;
        // Only audio and video count against the idle time-out; metadata does not reset it.
        lastMedia_ = std::chrono::steady_clock::now();
        // The payload is moved, not copied, so m.payload must not be used after this.
        auto p = hub::MakePacket(m.typeId, m.timestamp, std::move(m.payload));
        // The codec names are taken from sequence headers only, so ordinary packets do not take
        // the lock.
        if (p->sequenceHeader) {
            std::lock_guard<std::mutex> l(infoMu_);
            if (p->typeId == kVideo) {
                pubStat_.VideoCodec = hub::VideoCodecName(p->body);
            } else {
                pubStat_.AudioCodec = hub::AudioCodecName(p->body);
            }
        }
        srv_.hub.Write(stream_, this, p);
    }

    // Writing: control and command messages first, then queued media.
    void control(Bytes b) {
        // Queues before flushing: if a write is running, flush returns at once and the message
        // goes out when that write completes.
        ctrl_.push_back(std::move(b));
        flush();
    }
    void command(const std::vector<Value>& values) { control(CommandMsg(values, 0)); }

    void flush() {
        // At most one write runs at a time, as overlapping writes could mix their bytes. The
        // completion handler calls flush again, so what was queued meanwhile is not forgotten.
        if (writing_ || closed_.load()) return;
        // Moved into members because the write uses these bytes until its handler runs; ctrl_ can
        // take new messages in the meantime.
        inflightCtrl_.assign(std::make_move_iterator(ctrl_.begin()), std::make_move_iterator(ctrl_.end()));
        ctrl_.clear();
        inflightMedia_ = queue_.Take();
        if (inflightCtrl_.empty() && inflightMedia_.empty()) {
            // Nothing is left to send, so a close that was put off can happen now.
            if (closeAfterFlush_) closeNow("");
            return;
        }
        inflightHeaders_.clear();
        bufs_.clear();
        for (auto& c : inflightCtrl_) bufs_.push_back(asio::buffer(c));
        for (auto& item : inflightMedia_) {
            const hub::Packet& p = *item.packet;
            auto headers = ChunkHeaders(csidOf(p.typeId), item.timestamp, p.typeId, kMediaStreamId, p.Size(),
                                        kOutChunkSize);
            // The per-connection chunk headers between slices of the shared
            // body, which may itself be made of several pieces.
            size_t next = 0, used = 0;
            auto header = [&] {
                // A deque does not move its elements on push_back, so buffers that point to
                // earlier headers stay valid as more are added.
                inflightHeaders_.push_back(std::move(headers[next++]));
                bufs_.push_back(asio::buffer(inflightHeaders_.back()));
                used = 0;
            };
            // Even an empty body needs its first header.
            header();
            p.ForEach([&](const uint8_t* d, size_t n) {
                while (n > 0) {
                    // A new header is added only when a chunk is full and more bytes follow. If
                    // kOutChunkSize were 4096, a body of 10000 bytes would go out as 4096, 4096
                    // and 1808 behind three headers, while one of 8192 would have two headers, not
                    // three.
                    if (used == kOutChunkSize) header();
                    // Pieces need not line up with chunks. At 4096, pieces of 3000 and 5000 bytes
                    // give slices of 3000 and 1096, a header, then 3904.
                    size_t take = std::min(n, kOutChunkSize - used);
                    // Points into the shared packet without copying it; inflightMedia_ holds the
                    // packet until the write is done.
                    bufs_.push_back(asio::buffer(d, take));
                    d += take;
                    n -= take;
                    used += take;
                }
            });
        }
        writing_ = true;
        asio::async_write(sock_, bufs_, [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
            self->writing_ = false;
            self->bytesOut_.fetch_add(n);
            // Reported on failure too, and before the list is cleared, since the list says which
            // items are finished.
            self->queue_.Done(self->inflightMedia_);
            self->inflightMedia_.clear();
            self->inflightCtrl_.clear();
            if (ec) {
                self->closeNow(ec.message());
                return;
            }
            self->flush();
        });
    }

    // Only the first call has any effect. closed_ is set before anything else, so calls that come
    // back in through the hub, flush or a cancelled handler stop early. Callers run in handlers
    // that hold a shared pointer, so the object outlives its removal from the acceptor.
    void closeNow(const std::string& reason) {
        if (closed_.exchange(true)) return;
        if (!reason.empty()) srv_.log->Warnf("liveengine, rtmp %s closed: %s.", remote_, reason);
        // Shutting down a socket that the peer has already dropped may fail, and that is ignored.
        boost::system::error_code ec;
        timer_.cancel();
        sock_.shutdown(tcp::socket::shutdown_both, ec);
        sock_.close(ec);
        leave();
        srv_.acceptor.Remove(this);
    }

    Server::Impl& srv_;
    tcp::socket sock_;
    // Made from sock_ and used to make timer_, so it has to stay between them.
    asio::any_io_executor strand_;
    asio::steady_timer timer_;  // handshake, then publisher idleness
    ChunkReader reader_;
    hub::SendQueue queue_;
    const uint64_t id_;
    const int64_t startMs_;
    std::string remote_;
    std::array<uint8_t, 16384> rbuf_{};
    // Used during the handshake only, then emptied and its memory given back.
    Bytes hs_;
    bool sentS_ = false;
    bool handshaken_ = false;
    bool connected_ = false;
    bool playing_ = false;
    // Differs from publishing_, which is set before the hub has agreed and gives the role that
    // Event reports.
    bool live_ = false;  // publishing in the hub
    bool closeAfterFlush_ = false;
    bool writing_ = false;
    uint64_t peerWindow_ = 0;
    uint64_t lastAck_ = 0;
    std::chrono::steady_clock::time_point lastMedia_;
    std::deque<Bytes> ctrl_;
    std::vector<Bytes> inflightCtrl_;
    std::vector<hub::SendQueue::Item> inflightMedia_;
    std::deque<Bytes> inflightHeaders_;  // stable addresses while the write runs
    std::vector<asio::const_buffer> bufs_;
    // Atomic because Send reads it on the publisher's strand.
    std::atomic<bool> closed_{false};
    std::atomic<bool> flushPosted_{false};
    std::atomic<uint64_t> bytesIn_{0};
    std::atomic<uint64_t> bytesOut_{0};
    mutable std::mutex infoMu_;  // what Event and Stat read from other threads
    bool publishing_ = false;
    // Written on the strand under infoMu_, so the strand itself may read them without the lock;
    // other threads must take it.
    std::string app_, tcUrl_, stream_, param_;
    hub::PublisherStat pubStat_;
};

// A thread count below 1 is raised to 1. Connection ids come from ++nextId, so the first is 1. The
// update timer shares an executor with the acceptor's first lane and needs no thread of its own.
Server::Impl::Impl(ServerConfig c, std::shared_ptr<hub::Hub> h, bool own)
    : cfg(std::move(c)), hubRef(std::move(h)), hub(*hubRef), log(hubRef->LogRef()), ownsHub(own),
      acceptor({1, cfg.Threads < 1 ? 1 : cfg.Threads, false},
               [this](tcp::socket s, int) { return std::make_shared<ServerConn>(*this, std::move(s), ++nextId); },
               [this](const boost::system::error_code& ec) {
                   log->Warnf("liveengine, rtmp accept: %s.", ec.message());
               }),
      updateStrand(acceptor.Lane(0)->ConnectionExecutor()), updateTimer(updateStrand) {}

// Waits once, runs the hook and then arms itself again, so two updates never overlap; the time the
// hook takes adds to the interval.
void Server::Impl::armUpdate() {
    updateTimer.expires_after(cfg.UpdateEvery);
    updateTimer.async_wait([self = this](const boost::system::error_code& ec) {
        // stopping covers a wait that had already expired when Stop cancelled the timer; without
        // it the handler would arm the timer again.
        if (ec || self->stopping) return;
        const auto& hooks = self->hub.GetHooks();
        if (hooks.OnUpdate) {
            hub::UpdateInfo info{self->cfg.ServerId, self->hub.Stats()};
            hub::CallHook(*self->log, "OnUpdate", [&] { hooks.OnUpdate(info); });
        }
        self->armUpdate();
    });
}

Server::Server(ServerConfig cfg, logs::QELogPtr log, hub::Hooks hooks, hub::Admission admission)
    : impl_(std::make_shared<Impl>(
          std::move(cfg), std::make_shared<hub::Hub>(std::move(log), std::move(hooks), std::move(admission)), true)) {}

// With a shared hub, OnServerStart and OnUpdate are left to the hub's owner, so they are not
// called once per server.
Server::Server(ServerConfig cfg, std::shared_ptr<hub::Hub> shared)
    : impl_(std::make_shared<Impl>(std::move(cfg), std::move(shared), false)) {}

Server::~Server() { Stop(); }

Status Server::Start() {
    auto& in = *impl_;
    if (in.listening) return Error("liveengine, rtmp server already started");
    // If listening fails, no flag has been set yet, so Start may be tried again.
    auto st = in.acceptor.Listen([&in](tcp::acceptor& a, int) { return hub::Listen(a, in.cfg.Addr, "rtmp"); });
    if (!st) return st;
    in.listening = true;
    in.started = true;
    // Posted so that the timer is touched on its own strand only.
    if (in.ownsHub) asio::post(in.updateStrand, [&in] { in.armUpdate(); });
    in.acceptor.Start();
    const auto& hooks = in.hub.GetHooks();
    if (in.ownsHub && hooks.OnServerStart) {
        hub::ServerStartInfo info{in.cfg.ServerId, "", "", "", "", std::to_string(common::GetTimeMs())};
        hub::CallHook(*in.log, "OnServerStart", [&] { hooks.OnServerStart(info); });
    }
    return Ok();
}

void Server::Stop() {
    auto& in = *impl_;
    // Makes a second Stop do nothing, so the destructor may follow an explicit call.
    if (!in.started) return;
    in.started = false;
    // Setting the flag and cancelling on the strand keeps both from running in the middle of an
    // update.
    asio::post(in.updateStrand, [&in] {
        in.stopping = true;
        in.updateTimer.cancel();
    });
    in.acceptor.Stop();
}

// 0 means that Start has not succeeded yet.
uint16_t Server::Port() const { return impl_->listening ? impl_->acceptor.Port() : 0; }

hub::Hub& Server::Hub() { return impl_->hub; }

size_t Server::Connections() const {
    return impl_->acceptor.Connections();
}

}  // namespace pellwin::liveengine::rtmp
