#include "qerpc/qetcp/connbook.h"

#include "baselib/common/clock.h"

namespace pellwin::qetcp {

ConnBook::ConnBook(bool live) : createTime_(common::GetTimeMs()) {
    if (live) {
        realRecv_ = std::make_unique<RingInt64>(360);
        realSend_ = std::make_unique<RingInt64>(120);
    }
}

Result<std::any> ConnBook::GetAttr() const {
    std::lock_guard<std::mutex> l(mu_);
    if (!hasAttr_) return Error("not set attr");
    return attr_;
}

Status ConnBook::SetAttr(std::any value) {
    std::lock_guard<std::mutex> l(mu_);
    attr_ = std::move(value);
    hasAttr_ = true;
    return Ok();
}

uint64_t ConnBook::NextSeqID() {
    uint64_t cur = seqid_.load();
    for (;;) {
        uint64_t next = cur > 65534 ? 1 : cur + 1;
        if (seqid_.compare_exchange_weak(cur, next)) return next;
    }
}

void ConnBook::Counted(int64_t k, bool read) {
    int64_t now = common::GetTimeMs();
    if (read) {
        readTotalsize_.fetch_add(k);
        if (realRecv_) realRecv_->Add(k);
        lastReadms_.store(now);
    } else {
        writeTotalsize_.fetch_add(k);
        if (realSend_) realSend_->Add(k);
        lastWritems_.store(now);
    }
}

LiveSpeed ConnBook::GetLiveSpeed() const {
    if (!realRecv_ || !realSend_) return {};
    auto [recv, recvOldest] = realRecv_->Sum();
    auto [send, sendOldest] = realSend_->Sum();
    return {recv, send, recvOldest, sendOldest};
}

void ConnBook::FreeLive() {
    if (realRecv_) realRecv_->Free();
    if (realSend_) realSend_->Free();
}

void ConnBook::SetAutoCrypt(bool on, const Bytes& key) {
    autoCrypt_.store(on);
    if (key.empty()) return;
    std::lock_guard<std::mutex> l(mu_);
    fixAESKey_ = key;
}

Bytes ConnBook::FixAESKey() const {
    std::lock_guard<std::mutex> l(mu_);
    return fixAESKey_;
}

}  // namespace pellwin::qetcp
