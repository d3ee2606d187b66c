/*
 * Serves qerpc over tcp or tls with one accepting thread and one thread per link, and hands
 * everything over to Udp when the protocol is udp. A link's thread gathers received bytes into
 * frames, lets react decode each one and choose an answer, records it, and then sends the answer
 * or parks it until its time. Frames pushed from other threads go into the link's outbox, and an
 * eventfd wakes its thread. mu_ guards the script, the recorded frames, the link list and both
 * queues, while keyMu_ guards only the keys. Stop ends the accepting thread first and the link
 * threads after it.
 */
#include "qerpc_peer.h"

#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/filepacket.h"

#include "peer_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/hbpacket.h"

namespace qerpc_peer {

using pellwin::packets::CmdPacket;
using pellwin::packets::PacketKind;

// Everything a link writes goes through its own thread: frames of other
// threads wait in the outbox, delayed answers until their time.
struct QerpcPeer::Conn {
    int id = 0;
    std::unique_ptr<Link> link;
    int wakeFd = -1;
    std::multimap<std::chrono::steady_clock::time_point, Bytes> delayed;  // mu_
    std::vector<Bytes> outbox;                                            // mu_
    // A closed Conn stays in conns_, so this flag is what tells live links from ended ones.
    std::atomic<bool> closed{false};

    ~Conn() {
        if (wakeFd >= 0) ::close(wakeFd);
    }
    // A frame sent from the link's own thread (a responder's hook) goes out
    // at once: the outbox would only be read after the hook returned.
    static thread_local Conn* serving;
    // An eventfd adds up what is written, so several wakes before the link's thread reads it
    // collapse into one.
    void Wake() {
        uint64_t v = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &v, sizeof v);
    }
};

// Takes two digits per byte, so "0a1b" gives 0x0a, 0x1b; an odd last digit is dropped, and a pair
// that does not start like a number makes std::stoi throw.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes CmdFrame(const Push& p, const Bytes& key, uint8_t protoType) {
    CmdPacket c;
    c.protoType = protoType;
    c.MessageType = pellwin::packets::kTypePBBin;
    c.Flag = pellwin::packets::kFlagPlain;
    c.AutoCrypt = true;
    c.Key = key;
    c.CmdID = p.cmdId;
    c.CmdSeq = p.seq;
    c.RPCType = p.rpcType;
    c.Code = p.code;
    c.EncType = p.encType;
    c.Payload = p.payload;
    auto f = c.Pack();
    // A packet that cannot be built becomes empty bytes, which handleFrame treats as nothing to
    // send.
    return f.ok() ? f.value() : Bytes();
}

// echo_ starts from cfg_, not cfg, which has been moved from by then; this relies on cfg_ being
// declared before echo_.
QerpcPeer::QerpcPeer(Config cfg) : cfg_(std::move(cfg)), echo_(cfg_.echoHeartbeats) {}

QerpcPeer::~QerpcPeer() {
    Stop();
    // Stop has joined the link threads by now, so none of them still uses the context.
    if (ctx_) SSL_CTX_free(ctx_);
}

bool QerpcPeer::Start(std::string& error) {
    if (cfg_.key.empty()) {
        error = "the peer needs a key of its own";
        return false;
    }
    deadline_ = std::chrono::steady_clock::now() + cfg_.lifetime;
    if (cfg_.proto == "udp") {
        udp_ = std::make_unique<Udp>(*this);
        if (!udp_->Start(error)) return false;
        port_ = udp_->Port();
        return true;
    }
    if (cfg_.proto == "tls") {
        ctx_ = NewPeerContext(true, cfg_.tls, error);
        if (!ctx_) return false;
    } else if (cfg_.proto != "tcp") {
        error = "unknown protocol " + cfg_.proto;
        return false;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(cfg_.port);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 128) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(cfg_.port);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // With port 0 the kernel picks a free port, so the real one is read back for Port().
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    deadline_ = std::chrono::steady_clock::now() + cfg_.lifetime;
    // Started last, because the thread reads the listener, the eventfd and the deadline without a
    // lock.
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void QerpcPeer::Stop() {
    // Only the first call does the work, so the destructor may follow an explicit Stop.
    if (stop_.exchange(true)) return;
    if (udp_) udp_->Stop();
    if (wakeFd_ >= 0) {
        uint64_t v = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &v, sizeof v);
    }
    // Joined before the links are dropped: afterwards no new Conn or thread can be added behind
    // DropConnections. It is not joinable for udp or after a failed Start.
    if (acceptThread_.joinable()) acceptThread_.join();
    DropConnections();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> l(mu_);
        // Taken out under the lock but joined without it: serve locks mu_ on its way out, so
        // joining while holding it would deadlock.
        threads.swap(connThreads_);
    }
    for (auto& t : threads) t.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

void QerpcPeer::acceptLoop() {
    while (!stop_.load()) {
        if (std::chrono::steady_clock::now() >= deadline_) break;  // stops by itself
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // The 200 ms limit lets the loop notice the end of the lifetime even when nobody connects.
        if (::poll(fds, 2, 200) <= 0) continue;
        if (fds[1].revents) break;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Clearing key_ makes CurrentKey fall back to the configured key. The key is shared by the
        // whole peer, so links that are already open change with it.
        if (cfg_.freshKeyPerLink) {
            std::lock_guard<std::mutex> k(keyMu_);
            key_.clear();
            pendingKey_.reset();
        }
        auto c = std::make_shared<Conn>();
        // fetch_add returns the old count, so the first link gets id 1.
        c->id = accepted_.fetch_add(1) + 1;
        c->link = std::make_unique<Link>(fd, ctx_, true);
        c->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::lock_guard<std::mutex> l(mu_);
        conns_.push_back(c);
        // The lambda holds its own shared_ptr, so the Conn lives at least as long as its thread's
        // work.
        connThreads_.emplace_back([this, c] { serve(c); });
        changed_.notify_all();
    }
    if (!stop_.load()) {
        // Lifetime over: end every link too.
        DropConnections();
    }
}

thread_local QerpcPeer::Conn* QerpcPeer::Conn::serving = nullptr;

// Runs one link from handshake to shutdown. Each pass sends what is due, then waits briefly for
// input; a failed handshake skips the loop and goes straight to the closing steps.
void QerpcPeer::serve(std::shared_ptr<Conn> c) {
    Conn::serving = c.get();
    std::string error;
    bool ok = c->link->Handshake(error);
    Bytes buf;
    uint8_t chunk[16384];
    bool eof = false;
    while (ok && !stop_.load() && !c->closed.load()) {
        // Frames of other threads, then delayed answers whose time came.
        auto now = std::chrono::steady_clock::now();
        // Upper bound of one wait, so a stop or a closed flag is noticed within about 50 ms even
        // without a wake.
        int waitMs = 50;
        std::vector<Bytes> out;
        {
            // SendFrame queues and wakes under the same lock, so draining the eventfd here cannot
            // swallow the wake of a frame that is not yet in the outbox.
            std::lock_guard<std::mutex> l(mu_);
            uint64_t drained;
            [[maybe_unused]] auto r = ::read(c->wakeFd, &drained, sizeof drained);
            out.swap(c->outbox);
            while (!c->delayed.empty() && c->delayed.begin()->first <= now) {
                out.push_back(std::move(c->delayed.begin()->second));
                c->delayed.erase(c->delayed.begin());
            }
            if (!c->delayed.empty()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->delayed.begin()->first - now).count();
                // Waits no longer than the next delayed answer: 120 ms left gives 50, 20 gives 20,
                // and 0.4 ms, truncated to 0, gives 1 so that the loop does not spin.
                waitMs = static_cast<int>(std::max<long>(1, std::min<long>(left, 50)));
            }
        }
        // Sent after mu_ is released, so a slow client does not hold up the other links.
        for (const auto& frame : out) c->link->Send(frame);
        // Nothing more is read after the client's end of input; the loop only keeps sending queued
        // and delayed frames.
        if (eof) {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            continue;
        }
        long n = c->link->Recv(chunk, sizeof chunk, waitMs, c->wakeFd);
        // No input to handle: go round again for the outbox and the delayed answers.
        if (n == -2) continue;
        if (n <= 0) {
            if (n == 0 && cfg_.holdOnEof) {
                eof = true;
                continue;
            }
            break;
        }
        // Reads do not line up with frames, so buf carries an unfinished tail over. If one and a
        // half frames arrive, the first is handled now and the half waits for the next read.
        buf.insert(buf.end(), chunk, chunk + n);
        for (;;) {
            long size = FrameSize(buf);
            if (size < 0) {
                // The break leaves only the inner loop; clearing ok ends the outer one, and with
                // it the link.
                ok = false;
                break;
            }
            if (size == 0) break;
            Bytes frame(buf.begin(), buf.begin() + size);
            buf.erase(buf.begin(), buf.begin() + size);
            handleFrame(*c, frame);
        }
    }
    c->closed.store(true);
    c->link->Shutdown();
    // Taking mu_ before notifying keeps WaitLive from missing the change between its check and its
    // sleep.
    std::lock_guard<std::mutex> l(mu_);
    changed_.notify_all();
}

// Copies the decoded fields into f and works out the answer without sending it. protoType decides
// whether further answers are joined to the first or kept apart.
QerpcPeer::Reaction QerpcPeer::react(Frame& f, const pellwin::Result<pellwin::packets::PacketPtr>& parsed,
                                     uint8_t protoType) {
    // A packet may come with an error; its fields are still recorded, but a request is answered
    // only if it parsed without one.
    if (!parsed.ok()) f.error = parsed.error().text();
    pellwin::packets::QEPacket* p = parsed.hasValue() ? parsed.value().get() : nullptr;
    if (p) {
        f.kind = p->Kind();
        if (const auto* h = p->Header()) {
            f.messageType = h->MessageType;
            f.flag = h->Flag;
        }
    }
    Reaction out;
    if (auto* cmd = pellwin::packets::PacketAs<CmdPacket>(p)) {
        f.cmdId = cmd->CmdID;
        f.seq = cmd->CmdSeq;
        f.rpcType = cmd->RPCType;
        f.encType = cmd->EncType;
        f.code = cmd->Code;
        f.payload = cmd->Payload;
        if (cmd->CmdExt) f.ext = *cmd->CmdExt;
        if (parsed.ok() && cmd->RPCType == pellwin::packets::kRPCRequest) {
            Reply r;
            Responder responder;
            {
                // Copies the reply and the hook, then lets go of mu_ before the hook runs: the
                // hook may call Send or Script, which lock mu_ themselves.
                std::lock_guard<std::mutex> l(mu_);
                auto it = script_.find(cmd->CmdID);
                r = it != script_.end() ? it->second : default_;
                responder = responder_;
            }
            if (responder) {
                // A hook that returns nothing leaves the scripted or default reply in force.
                if (auto own = responder(f)) r = *own;
            }
            if (!r.silent) {
                out.bytes = answerFrame(*cmd, r, protoType);
                out.delayMs = r.delayMs;
                // Further answers reuse the code, ids and delay of the first. On a stream their
                // frames are appended to the same bytes and leave in one send; as datagrams each
                // stays separate.
                for (const auto& more : r.morePayloads) {
                    Reply next = r;
                    next.payload = more;
                    Bytes frame = answerFrame(*cmd, next, protoType);
                    if (protoType == pellwin::packets::kProtoDatagram)
                        out.more.push_back(std::move(frame));
                    else
                        out.bytes.insert(out.bytes.end(), frame.begin(), frame.end());
                }
            }
        }
    } else if (auto* av = pellwin::packets::PacketAs<pellwin::packets::AVPacket>(p)) {
        f.seq = av->AVSeq;
        f.encType = av->EncType;
        f.payload = av->Payload;
        f.av = AvFields{av->AVIFrame,  av->AVFormat, av->AVChannel, av->Timestamp, av->EncLength,
                        av->Source,    av->FileID,   av->OffSet,    av->ExtData};
    } else if (auto* fp = pellwin::packets::PacketAs<pellwin::packets::FilePacket>(p)) {
        f.payload = fp->Payload;
        f.encType = fp->EncryptType;
        f.file = FileFields{fp->FileID, fp->Offset, fp->EncryptLength};
    } else if (auto* cp = pellwin::packets::PacketAs<pellwin::packets::CustomerPacket>(p)) {
        f.payload = cp->Payload;
    } else if (p && p->Kind() == PacketKind::Heartbeat && echo_.load()) {
        out.bytes = f.raw;
    }
    return out;
}

void QerpcPeer::handleFrame(Conn& c, const Bytes& frame) {
    Frame f;
    f.conn = c.id;
    f.raw = frame;
    auto r = react(f, ParseFrame(frame, CurrentKey()), pellwin::packets::kProtoStream);
    // Recorded before the answer is sent, so a client that has its answer can count on its request
    // being in Frames().
    record(std::move(f));
    if (r.bytes.empty()) return;
    if (r.delayMs <= 0) {
        c.link->Send(r.bytes);
        // The key changes only after the send. If a responder calls KeyAfterNextAnswer while
        // handling a request, that answer is still packed under the old key, and the next frame is
        // read under the new one.
        std::lock_guard<std::mutex> k(keyMu_);
        if (pendingKey_) {
            key_ = std::move(*pendingKey_);
            pendingKey_.reset();
        }
        return;
    }
    if (r.delayMs > 0) {
        std::lock_guard<std::mutex> l(mu_);
        // No wake is needed: this is the link's own thread, and serve looks at the queue on its
        // next pass. The bytes were already packed under the key of this moment.
        c.delayed.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(r.delayMs), std::move(r.bytes));
        return;
    }
    c.link->Send(r.bytes);
}

Bytes QerpcPeer::answerFrame(const CmdPacket& req, const Reply& r, uint8_t protoType) const {
    Push p;
    p.cmdId = r.cmdId.value_or(req.CmdID);
    p.seq = r.seq.value_or(req.CmdSeq);
    p.rpcType = pellwin::packets::kRPCAnswer;
    p.code = r.code;
    p.encType = req.EncType;
    // A non-zero code drops the payload unless payloadWithCode is set. Otherwise the scripted
    // payload is used, or the request's own if there is none: code 5 with a payload sends none,
    // code 0 without one echoes the request.
    p.payload = r.code != 0 && !r.payloadWithCode ? Bytes() : r.payload ? *r.payload : req.Payload;
    return CmdFrame(p, CurrentKey(), protoType);
}

void QerpcPeer::record(Frame f) {
    std::lock_guard<std::mutex> l(mu_);
    frames_.push_back(std::move(f));
    changed_.notify_all();
}

void QerpcPeer::Script(uint64_t cmdId, Reply reply) {
    std::lock_guard<std::mutex> l(mu_);
    // Replaces an earlier reply for the same command id and applies from the next request on.
    script_[cmdId] = std::move(reply);
}

void QerpcPeer::SetResponder(Responder r) {
    std::lock_guard<std::mutex> l(mu_);
    responder_ = std::move(r);
}

void QerpcPeer::KeyAfterNextAnswer(Bytes key) {
    std::lock_guard<std::mutex> k(keyMu_);
    pendingKey_ = std::move(key);
}

Bytes QerpcPeer::CurrentKey() const {
    std::lock_guard<std::mutex> k(keyMu_);
    // An empty key_ means no key has replaced the configured one.
    return key_.empty() ? cfg_.key : key_;
}

void QerpcPeer::DefaultReply(Reply reply) {
    std::lock_guard<std::mutex> l(mu_);
    default_ = std::move(reply);
}

int QerpcPeer::Send(const Push& p) {
    if (udp_) return udp_->Send(p);
    return SendFrame(CmdFrame(p, CurrentKey()));
}

// Counts the links the frame was handed to, not deliveries: a link still in its handshake counts
// too, and its frame waits in the outbox.
int QerpcPeer::SendFrame(const Bytes& frame) {
    if (udp_) return udp_->SendFrame(frame);
    std::lock_guard<std::mutex> l(mu_);
    int sent = 0;
    for (auto& c : conns_) {
        if (c->closed.load()) continue;
        // True only when a hook on this link's own thread is sending; the frame then leaves ahead
        // of the answer to the request being handled.
        if (c.get() == Conn::serving) {
            c->link->Send(frame);
        } else {
            c->outbox.push_back(frame);
            c->Wake();
        }
        ++sent;
    }
    return sent;
}

// Does not wait for the link threads; each one sees its closed flag and finishes by itself.
void QerpcPeer::DropConnections() {
    std::lock_guard<std::mutex> l(mu_);
    for (auto& c : conns_) {
        c->closed.store(true);
        c->link->Shutdown();
    }
    changed_.notify_all();
}

int QerpcPeer::Live() const {
    std::lock_guard<std::mutex> l(mu_);
    int n = 0;
    for (auto& c : conns_) n += c->closed.load() ? 0 : 1;
    return n;
}

std::vector<Frame> QerpcPeer::Frames() const {
    std::lock_guard<std::mutex> l(mu_);
    return frames_;
}

// The predicate sees every frame since the start, and runs with mu_ held, so it must not call peer
// methods that lock it, such as Frames or Live.
bool QerpcPeer::WaitFrames(const std::function<bool(const std::vector<Frame>&)>& pred,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> l(mu_);
    return changed_.wait_for(l, timeout, [&] { return pred(frames_); });
}

// Counts links ever accepted, including those closed since.
bool QerpcPeer::WaitAccepted(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> l(mu_);
    return changed_.wait_for(l, timeout, [&] { return accepted_.load() >= n; });
}

bool QerpcPeer::WaitLive(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> l(mu_);
    return changed_.wait_for(l, timeout, [&] {
        int live = 0;
        // Counted here because Live() would lock mu_ a second time.
        for (auto& c : conns_) live += c->closed.load() ? 0 : 1;
        return live == n;
    });
}

}  // namespace qerpc_peer

namespace qerpc_peer {

int QerpcPeer::SendDatagram(const Bytes& datagram) { return udp_ ? udp_->SendDatagram(datagram) : 0; }

// A tcp or tls peer gets false at once, without waiting out the timeout.
bool QerpcPeer::WaitKcpIdle(std::chrono::milliseconds timeout) const { return udp_ && udp_->WaitKcpIdle(timeout); }

std::vector<std::string> QerpcPeer::UdpPeers() const { return udp_ ? udp_->Peers() : std::vector<std::string>(); }

uint64_t QerpcPeer::DatagramsIn() const { return udp_ ? udp_->DatagramsIn() : 0; }

}  // namespace qerpc_peer
