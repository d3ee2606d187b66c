#include "common/global/flvctx.h"

#include <algorithm>
#include <any>

#include "common/global/flvctx_state.h"
#include "qorvrtsp/qorvlivesrv/client.h"
#include "qorvrtsp/qorvlivesrv/session.h"

namespace pellwin::global {

FlvCtx::FlvCtx(std::string uid) : Uid(std::move(uid)), st_(std::make_unique<State>()) {}
FlvCtx::~FlvCtx() = default;
FlvCtx::FlvCtx(FlvCtx&&) noexcept = default;
FlvCtx& FlvCtx::operator=(FlvCtx&&) noexcept = default;

FlvCtxPtr FlvCtxOf(const qorvlivesrv::Session& live) {
    auto [value, has] = live.GetValue("ctx");
    const auto* ctx = has ? std::any_cast<FlvCtxPtr>(&value) : nullptr;
    return ctx ? *ctx : nullptr;
}

void FlvCtx::SetFlvCtx(qorvlivesrv::Session& live) { live.SetValue("ctx", FlvCtxPtr(shared_from_this())); }

void FlvCtx::AddRtmpPub(const std::string& name, std::shared_ptr<qorvlivesrv::Client> client) {
    std::lock_guard<std::mutex> g(st_->rtmpMu);
    st_->Rtmp[name] = std::move(client);
}

void FlvCtx::DelRtmpPub(const std::string& name) {
    std::shared_ptr<qorvlivesrv::Client> client;
    {
        std::lock_guard<std::mutex> g(st_->rtmpMu);
        auto it = st_->Rtmp.find(name);
        if (it == st_->Rtmp.end()) return;
        client = std::move(it->second);
        st_->Rtmp.erase(it);
    }
    if (client) (void)client->Dispose();
}

void FlvCtx::DelAllRtmpPub() {
    std::vector<std::shared_ptr<qorvlivesrv::Client>> clients;
    {
        std::lock_guard<std::mutex> g(st_->rtmpMu);
        for (const auto& [name, client] : st_->Rtmp)
            if (client) clients.push_back(client);
    }
    // Disposing ends a pull that may be blocked in its read; not under the map's lock.
    for (const auto& c : clients) (void)c->Dispose();
}

bool FlvCtx::HasRtmpPub(const std::string& name) const {
    std::lock_guard<std::mutex> g(st_->rtmpMu);
    return st_->Rtmp.count(name) != 0;
}

void FlvCtx::IssueRtmpStream(const std::string& name) {
    // Every link request issues a name; a client asking again and again must
    // not grow the list without end.
    constexpr size_t kMaxIssued = 64;
    std::lock_guard<std::mutex> g(st_->rtmpMu);
    st_->issued.push_back(name);
    while (st_->issued.size() > kMaxIssued) st_->issued.pop_front();
}

bool FlvCtx::IsIssuedRtmpStream(const std::string& name) const {
    std::lock_guard<std::mutex> g(st_->rtmpMu);
    return std::find(st_->issued.begin(), st_->issued.end(), name) != st_->issued.end();
}

void FlvCtx::SetIfrmeStart(bool started) {
    std::lock_guard<std::mutex> g(st_->lock);
    st_->IframeStart = started;
}

bool FlvCtx::GetIfrmeStart() const {
    std::lock_guard<std::mutex> g(st_->lock);
    return st_->IframeStart;
}

size_t FlvCtx::AppendPCMBuffer(const Bytes& data) {
    std::lock_guard<std::mutex> g(st_->dumpMu);
    Bytes& buf = st_->pcmBuffer;
    // Drop what was read before growing, so the buffer holds only unread bytes.
    if (st_->pcmRead > 0) {
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(st_->pcmRead));
        st_->pcmRead = 0;
    }
    Append(buf, data);
    return buf.size();
}

Result<Bytes> FlvCtx::ReadPCMBuffer(size_t n) {
    std::lock_guard<std::mutex> g(st_->dumpMu);
    Bytes out(n, 0);
    if (n == 0) return out;
    const size_t avail = st_->pcmBuffer.size() - st_->pcmRead;
    const size_t take = std::min(n, avail);
    auto from = st_->pcmBuffer.begin() + static_cast<std::ptrdiff_t>(st_->pcmRead);
    std::copy(from, from + static_cast<std::ptrdiff_t>(take), out.begin());
    st_->pcmRead += take;
    if (st_->pcmRead == st_->pcmBuffer.size()) {
        st_->pcmBuffer.clear();
        st_->pcmRead = 0;
    }
    if (take == n) return out;
    return Result<Bytes>(std::move(out), take == 0 ? Error::Eof() : Error::UnexpectedEof());
}

std::shared_ptr<RecordCtx> FlvCtx::GetRecordCtx() {
    std::unique_lock<std::shared_mutex> g(st_->rl);
    if (!st_->rdCtx) {
        auto file = std::make_shared<qorvcloud::QorvFile>();
        file->t = qorvcloud::QorvFile::kBufferMode;
        st_->rdCtx = std::make_shared<RecordCtx>(std::move(file));
    }
    return st_->rdCtx;
}

namespace {

template <typename Packet>
Status appendTo(FlvCtx::State& st, const Packet& pkt) {
    std::shared_ptr<RecordCtx> rd;
    {
        std::shared_lock<std::shared_mutex> g(st.rl);
        rd = st.rdCtx;
    }
    if (!rd) return Ok();
    return rd->AppendAV(pkt);
}

}  // namespace

Status FlvCtx::AppendRecord(const uauser::CallAVPacket& pkt) { return appendTo(*st_, pkt); }

Status FlvCtx::AppendRecord(const std::shared_ptr<const packets::AVPacket>& pkt) { return appendTo(*st_, pkt); }

}  // namespace pellwin::global
