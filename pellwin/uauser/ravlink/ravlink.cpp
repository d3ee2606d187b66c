/*
 * Covers a camera link from the pool to its close: state and speed queries, packing and writing of
 * data, and the teardown. Each public write asks writable() first, builds a frame and sends it
 * through writeFrame, or through the paced queue for WriteAVQueue. mu_ is held just long enough to
 * copy or move members out, so stopping tasks and closing connections happen outside it. closeMu_
 * is held through a whole close, and closed_ turns away writes that start after it.
 */
#include "uauser/ravlink/ravlink.h"

#include <chrono>
#include <thread>

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/defaultkey.h"
#include "uauser/conninfo.h"
#include "uauser/ravlink/heartbeat.h"

namespace pellwin::uauser {

namespace {

// After a close the camera gets a moment before the same device is dialled
// again.
constexpr std::chrono::milliseconds kAfterClose{50};

Error connNil() { return Error("conn is nil"); }
Error connGone() { return Error("当前连接已经断开"); }

// Bytes per second over a live window that began at `oldestMs`.
int64_t perSecond(int64_t bytes, int64_t oldestMs, int64_t nowMs) {
    // A start time of 0 counts as an empty window. Otherwise 50000 bytes between 2000 and 4500 ms
    // give 50000 * 1000 / 2500 = 20000 B/s; a span of 0 or less returns the bytes as they are,
    // which avoids dividing by zero.
    if (bytes <= 0 || oldestMs <= 0) return 0;
    const int64_t span = nowMs - oldestMs;
    return span > 0 ? bytes * 1000 / span : bytes;
}

}  // namespace

// Members are initialised in the order of their declaration, so conf_ and did_ are already set
// when uid_, pass_ and sign_ are read through them. The parameters have been moved from by then
// and must not be used.
Ravlink::Ravlink(ConfigPtr conf, ConnCachePtr cache, std::string did, RavlinkCBPtr cb)
    : conf_(std::move(conf)),
      cache_(std::move(cache)),
      did_(std::move(did)),
      uid_(conf_->Uid()),
      pass_(conf_->Pass()),
      createMs_(common::GetTimeMs()),
      cb_(std::move(cb)),
      sign_(conf_->GetSign(did_)) {}

// closeLocked cannot serve here, because shared_from_this() throws once the last owner is gone.
// The tasks and the connection are ended directly, without the pool and without the close
// callback.
Ravlink::~Ravlink() {
    std::shared_ptr<Heartbeat> hb;
    std::shared_ptr<AVSendQueue> q;
    qerpc::RPCCliConnPtr conn;
    std::shared_ptr<P2PLink> p2p;
    {
        std::lock_guard<std::mutex> l(mu_);
        hb = std::move(hb_);
        q = std::move(queue_);
        conn = std::move(conn_);
        p2p = std::move(p2p_);
    }
    if (hb) hb->Stop();
    if (q) q->Stop();
    if (conn) (void)conn->Close();
}

RavlinkPtr NewRavlink(const ConfigPtr& conf, const ConnCachePtr& cache, const std::string& did,
                      const RavlinkCBPtr& cb) {
    auto made = conf->PoolGetOrMake(did, [&] { return std::make_shared<Ravlink>(conf, cache, did, cb); });
    // The cast is unchecked, so whatever the pool holds under a device id has to be a Ravlink.
    return std::static_pointer_cast<Ravlink>(made);
}

Status Ravlink::Close() {
    // A second caller waits until the first close is finished and then gets the "conn is close"
    // error.
    std::lock_guard<std::mutex> closing(closeMu_);
    return closeLocked();
}

void Ravlink::closeFromTask() {
    // A Close already under way waits for this task to end: leave it to that.
    std::unique_lock<std::mutex> closing(closeMu_, std::try_to_lock);
    if (!closing.owns_lock()) return;
    (void)closeLocked();
}

Status Ravlink::closeLocked() {
    if (closed_.load()) return Error("conn is close");
    // Set before anything is torn down, so that new writes are refused while the queue and the
    // connection go away.
    closed_.store(true);
    // Leaving the pool first means a NewRavlink during the teardown makes a fresh object instead
    // of getting this one.
    conf_->PoolDelete(did_, shared_from_this());

    qerpc::RPCCliConnPtr conn;
    RavlinkCBPtr cb;
    std::shared_ptr<Heartbeat> hb;
    std::shared_ptr<AVSendQueue> q;
    std::shared_ptr<P2PLink> p2p;
    {
        std::lock_guard<std::mutex> l(mu_);
        // Copied, while the others are moved out: String() and GetConnInfo() below still read
        // conn_, and GetConn() keeps answering after the close.
        conn = conn_;
        cb = std::move(cb_);
        hb = std::move(hb_);
        q = std::move(queue_);
        p2p = std::move(p2p_);
    }
    auto log = logs::DefaultLog();
    if (conn) {
        const std::string text = String();
        // Has to come before the state turns idle, since GetConnInfo returns an empty record
        // unless connected.
        const auto info = GetConnInfo();
        log->Infof("%s, did: %s, close, type: %s, lifetime: %d ms, down: %d B/s, up: %d B/s.", text, did_,
                   info.ConnType, info.ConnTimems, info.DownSpeed, info.UPSpeed);
        // Runs without mu_, so the callback may use the getters. It must not call Close() on this
        // object: closeMu_ is held and not recursive.
        if (cb) cb->CloseCB(uid_, did_, text);
    }
    // The watchdog and the queue end before the connection is closed, so neither is still at work
    // on it.
    if (hb) hb->Stop();
    if (q) q->Stop();
    Status st;
    // Closing the P2P link closes its connection too, so only one of the two branches may run.
    if (p2p) {
        st = closeP2P(p2p);
    } else if (conn) {
        st = conn->Close();
    }
    state_.store(kStateIdle);
    if (conn && st) std::this_thread::sleep_for(kAfterClose);
    return st;
}

std::string Ravlink::String() const {
    if (conf_->Deinit()) return "conf.deinit is true, return";
    auto conn = GetConn();
    if (!conn) return "cc/conn is nil, return";
    return conn->String();
}

// Empty until a connection has been adopted, unlike Did(), which gives the id in any state.
std::string Ravlink::GetDid() const {
    if (!GetConn()) return "";
    return did_;
}

qerpc::RPCCliConnPtr Ravlink::GetConn() const {
    std::lock_guard<std::mutex> l(mu_);
    return conn_;
}

std::string Ravlink::Localip() const {
    std::lock_guard<std::mutex> l(mu_);
    return localip_;
}

std::string Ravlink::Type() const {
    std::lock_guard<std::mutex> l(mu_);
    return type_;
}

std::string Ravlink::LanSign() const {
    std::lock_guard<std::mutex> l(mu_);
    return sign_;
}

void Ravlink::SetLanSign(const std::string& sign) {
    std::lock_guard<std::mutex> l(mu_);
    sign_ = sign;
}

uint64_t Ravlink::QueueDrops() const {
    std::lock_guard<std::mutex> l(mu_);
    return queue_ ? queue_->Dropped() : 0;
}

RavlinkConnInfo Ravlink::GetConnInfo() const {
    RavlinkConnInfo out;
    qerpc::RPCCliConnPtr conn;
    std::shared_ptr<Heartbeat> hb;
    int64_t since = 0;
    {
        std::lock_guard<std::mutex> l(mu_);
        conn = conn_;
        hb = hb_;
        since = connectedMs_;
        out.ConnType = type_;
    }
    // The type copied above is dropped here as well: without a connected link the caller gets a
    // record of defaults, not a half-filled one.
    if (!conn || state_.load() != kStateConnected) return RavlinkConnInfo{};
    const int64_t now = common::GetTimeMs();
    const auto live = conn->GetLiveSpeed();
    out.DownSpeed = perSecond(live.recvBytes, live.recvOldestMs, now);
    out.UPSpeed = perSecond(live.sendBytes, live.sendOldestMs, now);
    out.ConnTimems = since > 0 ? now - since : 0;
    out.RTT = hb ? hb->RTT() : 0;
    return out;
}

Result<::common::BaseCmd> Ravlink::GoGetLastCmd70() const {
    auto conn = GetConn();
    if (!conn) return connNil();
    auto attr = conn->GetAttr();
    if (!attr.ok()) return Error::Format("f.conn.GetAttr(), %s", attr.error());
    ConnInfoPtr info;
    // The pointer form of any_cast gives null when the attribute holds another type, where the
    // reference form would throw; that case then ends in the "LastCmd70 is nil" error.
    if (const auto* p = std::any_cast<ConnInfoPtr>(&attr.value())) info = *p;
    auto last = info ? info->LastCmd70() : nullptr;
    if (!last) return Error("LastCmd70 is nil");
    if (last->cmds_size() == 0) return Error("LastCmd70.Cmds is nil");
    return last->cmds(0);
}

// Only a snapshot: a close may begin right after it, so the writers still handle a missing queue
// and a failed write themselves. The missing connection is tested first, which keeps "never
// connected" apart from "closed".
Status Ravlink::writable() const {
    if (!GetConn()) return connNil();
    if (closed_.load() || state_.load() != kStateConnected) return connGone();
    return Ok();
}

Status Ravlink::writeFrame(const Bytes& frame) const {
    auto conn = GetConn();
    if (!conn) return connNil();
    auto w = conn->Write(frame.data(), frame.size());
    if (!w.ok()) return w.error();
    // A partly written frame is an error, and the rest is not sent again.
    if (w.value() != frame.size()) return Error::Format("short write: %d of %d", w.value(), frame.size());
    return Ok();
}

uint16_t Ravlink::nextAVSeq() {
    // 1 to 65535, then 1 again.
    uint32_t cur = avSeq_.load();
    uint32_t next;
    // 0 is left out because the write methods take an AVSeq of 0 as a request for a number. When
    // another thread was faster, the exchange reloads cur and the next number is worked out again,
    // so no two callers get the same step.
    do {
        next = cur >= 65535 ? 1 : cur + 1;
    } while (!avSeq_.compare_exchange_weak(cur, next));
    return static_cast<uint16_t>(next);
}

Result<Bytes> Ravlink::packAV(const CallAVPacket& in, uint16_t seq) const {
    auto conn = GetConn();
    if (!conn) return connNil();
    packets::AVPacket p;
    p.protoType = packets::kProtoStream;
    p.MessageType = packets::kTypeAV;
    p.Flag = in.ExtData.empty() ? packets::kFlagPlain : packets::kFlagExt;
    p.AutoCrypt = true;
    p.AVIFrame = in.AVIFrame ? 1 : 0;
    p.AVFormat = static_cast<uint8_t>(in.AVFormat);
    p.EncType = conn->GetCrypt();
    // A negative channel becomes 0; cast directly, -1 would turn into a huge unsigned number.
    p.AVChannel = static_cast<uint64_t>(in.AVChannel < 0 ? 0 : in.AVChannel);
    p.AVSeq = seq;
    p.Timestamp = static_cast<uint64_t>(in.Timestamp);
    // The packer takes only sources 1 to 3 with extension data; a packet
    // that names none is a live one.
    p.Source = static_cast<uint8_t>(in.Source > 0 ? in.Source : 1);
    p.FileID = in.FileID;
    p.ExtData = in.ExtData;
    p.Payload = in.Payload;
    const size_t lead = in.Payload.size() < kAVEncryptedLead ? in.Payload.size() : kAVEncryptedLead;
    // Only whole 16-byte blocks are encrypted: a payload of 1000 bytes gives 62 * 16 = 992, one of
    // 5000 gives 1024, and one under 16 gives 0.
    p.EncLength = p.EncType == packets::kEncNone ? 0 : lead / 16 * 16;
    Bytes key = conn->GetFixAESKey();
    // Until the connection has a key of its own, the default key is used.
    p.Key = key.empty() ? packets::DefaultKey() : key;
    Bytes frame;
    if (Status st = p.PackInto(frame); !st) return st.error();
    return frame;
}

Status Ravlink::WriteAVData(const CallAVPacket& pkt) {
    if (Status st = writable(); !st) return st;
    const uint16_t seq = pkt.AVSeq == 0 ? nextAVSeq() : static_cast<uint16_t>(pkt.AVSeq);
    auto frame = packAV(pkt, seq);
    if (!frame.ok()) return frame.error();
    return writeFrame(frame.value());
}

Status Ravlink::WriteAVQueue(const CallAVPacket& pkt) {
    if (Status st = writable(); !st) return st;
    std::shared_ptr<AVSendQueue> q;
    {
        std::lock_guard<std::mutex> l(mu_);
        q = queue_;
    }
    // A close between the check above and the copy has moved the queue out, so this is reported as
    // a lost connection.
    if (!q) return connGone();
    // The number is fixed on queueing, not on sending, so a packet the queue drops later leaves a
    // gap in the sequence.
    const uint16_t seq = pkt.AVSeq == 0 ? nextAVSeq() : static_cast<uint16_t>(pkt.AVSeq);
    auto frame = packAV(pkt, seq);
    // A packet that cannot be packed is logged and skipped with Ok, as is the result of the push:
    // Ok here does not mean that the packet was sent.
    if (!frame.ok()) {
        logs::DefaultLog()->Warnf("%s, WriteAVQueue, packet not packed: %s.", String(), frame.error());
        return Ok();
    }
    QueuedAV item;
    item.frame = std::move(frame).value();
    // The encoded frame no longer shows these traits to the queue, so they travel beside it.
    // Formats from 21 up are marked as audio, 20 and below are not.
    item.audio = pkt.AVFormat > 20;
    item.keyFrame = pkt.AVIFrame != 0;
    item.timestamp = pkt.Timestamp;
    (void)q->Push(std::move(item));
    return Ok();
}

Status Ravlink::WriteCustomerData(const Bytes& payload) {
    if (Status st = writable(); !st) return st;
    packets::CustomerPacket p;
    p.protoType = packets::kProtoStream;
    p.Payload = payload;
    auto frame = p.Pack();
    if (!frame.ok()) return frame.error();
    return writeFrame(frame.value());
}

Status Ravlink::WriteFileData(uint64_t fileID, uint64_t offset, uint64_t encLength, const Bytes& payload) {
    if (Status st = writable(); !st) return st;
    // Encrypting the whole payload is allowed, more than that is not, as the length would reach
    // past the buffer.
    if (encLength > payload.size()) return Error("加密长度超过buf长度");
    auto conn = GetConn();
    packets::FilePacket p;
    p.protoType = packets::kProtoStream;
    p.MessageType = packets::kTypeFile;
    p.Flag = packets::kFlagPlain;
    p.FileID = fileID;
    p.Offset = offset;
    p.Payload = payload;
    p.EncryptLength = encLength;
    // A length of 0 sends the chunk plain; the type and the AutoCrypt flag are both derived from
    // it so that they agree.
    p.EncryptType = encLength == 0 ? packets::kEncNone : conn->GetCrypt();
    p.AutoCrypt = encLength != 0;
    // File chunks always travel under the default key.
    p.Key = packets::DefaultKey();
    auto frame = p.Pack();
    if (!frame.ok()) return frame.error();
    if (Status st = writeFrame(frame.value()); !st) return st;
    logs::DefaultLog()->Debugf("WriteFileData, did: %s, fid: %d, offset: %d, length: %d.", did_, fileID, offset,
                               payload.size());
    return Ok();
}

}  // namespace pellwin::uauser
