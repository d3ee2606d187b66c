#include "common/aconvert/aconvert.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include <boost/asio/write.hpp>

#include "baselib/common/format.h"

namespace pellwin::aconvert {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting request looks at its context; the answer itself wakes
// it at once.
constexpr auto kContextSlice = std::chrono::milliseconds(50);

void breakSocket(const std::shared_ptr<LocalSocket>& s) {
    // shutdown wakes a read blocked on the socket without touching the socket
    // object that the reading thread is using.
    if (s) ::shutdown(s->native_handle(), SHUT_RDWR);
}

}  // namespace

qorvpp::Qorvpp NewRequest(int32_t cid, std::vector<int64_t> ints, Bytes bytes) {
    qorvpp::Qorvpp pkg;
    pkg.Seq = 0;
    pkg.Direct = 0;
    pkg.CmdType = qorvpp::kCmdTypeIotpb;
    auto ipb = std::make_shared<qorviotpb::Iotpb>();
    ipb->Ver = 1;
    qorviotpb::BaseCmd cmd;
    cmd.Cid = cid;
    cmd.Ints = std::move(ints);
    cmd.Bytes = std::move(bytes);
    ipb->Cmds.push_back(std::move(cmd));
    pkg.QorvIotpb = std::move(ipb);
    return pkg;
}

std::unique_ptr<AudioConvert> AudioConvert::NewAConvert(const std::string& socketPath, logs::QELogPtr log) {
    return std::unique_ptr<AudioConvert>(new AudioConvert(socketPath, std::move(log)));
}

AudioConvert::AudioConvert(std::string socketPath, logs::QELogPtr log)
    : socket_(std::move(socketPath)),
      log_(log ? std::move(log) : logs::DefaultLog()),
      ctx_(Context::WithCancel(Context::Background())) {
    reader_ = std::thread([this] { readLoop(); });
}

AudioConvert::~AudioConvert() {
    ctx_->Cancel();
    {
        std::lock_guard<std::mutex> hold(wlock_);
        breakSocket(conn_);
        connected_.notify_all();
    }
    reader_.join();
}

int32_t AudioConvert::State() const {
    std::lock_guard<std::mutex> hold(wlock_);
    return state_;
}

std::string AudioConvert::channelKey(const std::string& did, int64_t convertType) {
    return Sprintf("%s-%d", did, convertType);
}

Status AudioConvert::CheckConn() {
    std::lock_guard<std::mutex> hold(wlock_);
    return checkConnLocked();
}

Status AudioConvert::checkConnLocked() {
    if (state_ == kStateBroken) {
        breakSocket(conn_);
        conn_.reset();
    }
    if (conn_) return Ok();
    auto sock = std::make_shared<LocalSocket>(io_);
    boost::system::error_code ec;
    sock->connect(boost::asio::local::stream_protocol::endpoint(socket_), ec);
    if (ec) {
        state_ = kStateNotConnected;
        return Error::Format("dial unix %s: %s", socket_, ec.message());
    }
    conn_ = std::move(sock);
    ++connGeneration_;
    state_ = kStateConnected;
    connected_.notify_all();
    return Ok();
}

Status AudioConvert::Write(qorvpp::Qorvpp& pkg) {
    std::lock_guard<std::mutex> hold(wlock_);
    if (state_ != kStateConnected || !conn_) return Error::Format("ac.state: %d, not ok", state_);
    auto bytes = pkg.Pack();
    if (!bytes) return Error::Format("pkg.Pack(), %s", bytes.error());
    boost::system::error_code ec;
    boost::asio::write(*conn_, boost::asio::buffer(bytes.value()), ec);
    if (ec) {
        // The link is gone; the next request dials again.
        state_ = kStateBroken;
        return Error(ec.message());
    }
    return Ok();
}

Result<FramePtr> AudioConvert::Invoke(const ContextPtr& ctx, int timeoutMs, qorvpp::Qorvpp& pkg) {
    if (auto st = CheckConn(); !st) return st.error();
    if (!pkg.QorvIotpb) return Error("pkg.QorvIotpb is nil");
    uint32_t seq = ++cmdseq_;
    pkg.QorvIotpb->Seq = seq;
    pkg.Payload.clear();  // packed again with the new number

    auto queue = std::make_shared<Channel<FramePtr>>(2);
    asyncChans_.Store(seq, queue);
    struct Leave {
        cmap::SafeChannel<FramePtr>& chans;
        uint32_t seq;
        ~Leave() { chans.Delete(seq); }
    } leave{asyncChans_, seq};

    if (auto st = Write(pkg); !st) return st.error();

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ctx && ctx->Done()) return Error("ctx.Done()");
        auto now = Clock::now();
        if (now >= deadline) break;
        FramePtr answer;
        switch (queue->RecvFor(std::min<Clock::duration>(deadline - now, kContextSlice), answer)) {
        case RecvStatus::Ok: return answer;
        case RecvStatus::Closed: return Error("ctx.Done()");
        case RecvStatus::Timeout: break;
        }
    }
    {
        std::lock_guard<std::mutex> hold(wlock_);
        if (state_ == kStateConnected) state_ = kStateBroken;
    }
    return Error::Format("write timeout(%dms), seq: %d", timeoutMs, seq);
}

void AudioConvert::readLoop() {
    while (!ctx_->Done()) {
        std::shared_ptr<LocalSocket> sock;
        uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> hold(wlock_);
            connected_.wait(hold, [&] { return ctx_->Done() || state_ == kStateConnected; });
            if (ctx_->Done()) return;
            sock = conn_;
            generation = connGeneration_;
        }
        for (;;) {
            auto frame = std::make_shared<qorvpp::Qorvpp>();
            Status st = ReadQorvpp(*sock, *frame);
            if (!st) {
                if (ctx_->Done()) return;
                log_->Errorf("ReadQorvpp(), error: %s.", st.error());
                std::lock_guard<std::mutex> hold(wlock_);
                // A reconnect may already have replaced this link.
                if (connGeneration_ == generation && state_ == kStateConnected) state_ = kStateBroken;
                break;
            }
            deliver(std::move(frame));
        }
    }
}

// On the reading thread and never waiting: a full, closed or absent queue
// drops the answer.
void AudioConvert::deliver(FramePtr frame) {
    if (!frame->QorvIotpb || frame->QorvIotpb->Cmds.empty()) return;
    uint64_t seq = frame->QorvIotpb->Seq;
    (void)asyncChans_.Send(seq, std::move(frame));
}

Result<int64_t> AudioConvert::firstInt(const FramePtr& answer) const {
    if (!answer || !answer->QorvIotpb || answer->QorvIotpb->Cmds.empty())
        return Error("pkg.QorvIotpb.Cmds: 没有命令参数");
    const auto& cmd = answer->QorvIotpb->Cmds.front();
    if (cmd.Ints.empty()) return Error::Format("cid: %d, pkg.QorvIotpb.Cmds[0].Ints: 没有返回值", cmd.Cid);
    return cmd.Ints.front();
}

Result<int64_t> AudioConvert::CreateFD(const std::string& did, int64_t convertType, int64_t inSampleRate,
                                       int64_t outSampleRate, int64_t channel) {
    std::string key = channelKey(did, convertType);
    if (auto fd = mapfd_.Get(key); fd.ok()) {
        log_->Debugf("AudioConvert, CreateFD, did: %s, key: %s find, skip.", did, key);
        return fd.value().cfd;
    }
    auto pkg = NewRequest(kCidOpen, {convertType, inSampleRate, outSampleRate, channel});
    auto answer = Invoke(Context::Background(), kInvokeTimeoutMs, pkg);
    if (!answer) return answer.error();
    auto handle = firstInt(answer.value());
    if (!handle) return handle.error();
    Convertfd fd{did, convertType, inSampleRate, outSampleRate, channel, handle.value()};
    (void)mapfd_.Set(key, fd);
    log_->Debugf("AudioConvert, CreateFD, did: %s, fd: %d, key: %s OK.", did, fd.cfd, key);
    return fd.cfd;
}

Status AudioConvert::DestroyedFD(const std::string& did, int64_t convertType) {
    std::string key = channelKey(did, convertType);
    auto fd = mapfd_.Get(key);
    if (!fd) return Error::Format("ac.mapfd.Get(%s), %s", key, fd.error());
    mapfd_.Remove(key);
    auto pkg = NewRequest(kCidClose, {fd.value().cfd});
    auto answer = Invoke(Context::Background(), kInvokeTimeoutMs, pkg);
    if (!answer) return answer.error();
    auto code = firstInt(answer.value());
    if (!code) return code.error();
    if (code.value() != 0) return Error::Format("DestroyedFD(%s, %d), code: %d", did, convertType, code.value());
    log_->Debugf("AudioConvert, DestroyedFD, did: %s, fd: %d, key: %s OK.", did, fd.value().cfd, key);
    return Ok();
}

void AudioConvert::DesctroyedDid(const std::string& did) {
    for (int64_t type : kAllConvertTypes) {
        std::string key = channelKey(did, type);
        auto fd = mapfd_.Get(key);
        if (!fd) continue;
        mapfd_.Remove(key);
        auto pkg = NewRequest(kCidClose, {fd.value().cfd});
        auto answer = Invoke(Context::Background(), kInvokeTimeoutMs, pkg);
        Result<int64_t> code = answer ? firstInt(answer.value()) : Result<int64_t>(answer.error());
        if (!code) {
            log_->Warnf("AudioConvert, ac.Invoke(context.TODO(), 2000, pkg), did: %s, %s.", did, code.error());
            continue;
        }
        // A refused close does not keep the device's later channels open.
        if (code.value() != 0) {
            log_->Warnf("AudioConvert, estroyedFD(%s, %d), code: %d.", did, type, code.value());
            continue;
        }
        log_->Debugf("AudioConvert, DestroyedFD, did: %s, key: %s OK.", did, key);
    }
}

Result<Bytes> AudioConvert::AConvert(const std::string& did, int64_t convertType, const Bytes& audio) {
    std::string key = channelKey(did, convertType);
    auto fd = mapfd_.Get(key);
    if (!fd) return Error::Format("ac.mapfd.Get(%s), %s", key, fd.error());
    auto pkg = NewRequest(kCidConvert, {fd.value().cfd}, audio);
    auto answer = Invoke(Context::Background(), kInvokeTimeoutMs, pkg);
    if (!answer) return answer.error();
    auto code = firstInt(answer.value());
    if (!code) return code.error();
    if (code.value() != 0)
        return Error::Format("AConvert(%s, %d), fd: %d, code: %d", did, convertType, fd.value().cfd, code.value());
    return std::move(answer.value()->QorvIotpb->Cmds.front().Bytes);
}

}  // namespace pellwin::aconvert
