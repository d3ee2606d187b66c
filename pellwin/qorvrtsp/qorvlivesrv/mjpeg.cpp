#include "qorvrtsp/qorvlivesrv/mjpeg.h"

#include "util/util.h"

namespace pellwin::qorvlivesrv {

MjpegSubInfo::MjpegSubInfo(std::string subId) : id(std::move(subId)) {}

void MjpegSubInfo::Write(const Picture& picture) {
    if (status.load() == -1) return;
    std::lock_guard<std::mutex> g(l);
    if (status.load() == -1) return;
    if (out.TrySend(picture)) return;
    if (out.TryRecv()) (void)out.TrySend(picture);
}

void MjpegSubInfo::Close() {
    std::lock_guard<std::mutex> g(l);
    if (status.load() == -1) return;
    status.store(-1);
    out.Close();
}

MjpegMgr::MjpegMgr(std::shared_ptr<Executor> exec) : exec_(exec ? std::move(exec) : SharedExecutor()) {}

MjpegSubPtr MjpegMgr::Sub() {
    auto s = std::make_shared<MjpegSubInfo>(util::GetUUID());
    sub.Store(s->ID(), s);
    return s;
}

void MjpegMgr::UnSub(const MjpegSubPtr& s) {
    if (!s) return;
    sub.Delete(s->ID());
    s->Close();
}

bool MjpegMgr::HasSub() const {
    bool found = false;
    sub.Range([&](const std::string&, const MjpegSubPtr&) {
        found = true;
        return false;
    });
    return found;
}

int64_t MjpegMgr::SubCount() const { return static_cast<int64_t>(sub.Len()); }

void MjpegMgr::FeedAvPacket(int, int64_t, int64_t, const Picture& payload) {
    {
        std::lock_guard<std::mutex> g(pendingMu_);
        pending_ = payload;
        if (walking_) return;
        walking_ = true;
    }
    exec_->Post([self = shared_from_this()] { self->walk(); });
}

void MjpegMgr::walk() {
    for (;;) {
        Picture p;
        {
            std::lock_guard<std::mutex> g(pendingMu_);
            if (!pending_) {
                walking_ = false;
                return;
            }
            p = std::move(*pending_);
            pending_.reset();
        }
        writeSub(p);
    }
}

void MjpegMgr::writeSub(const Picture& payload) {
    sub.Range([&](const std::string&, const MjpegSubPtr& s) {
        s->Write(payload);
        return true;
    });
}

void MjpegMgr::Close() {
    sub.Range([](const std::string&, const MjpegSubPtr& s) {
        s->Close();
        return true;
    });
}

}  // namespace pellwin::qorvlivesrv
