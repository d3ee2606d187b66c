#include "uauser/conncache/natrecord.h"

namespace pellwin::uauser {

common::Natinfo NatRecord::Get() const {
    std::lock_guard<std::mutex> l(mu_);
    return nat_;
}

void NatRecord::Update(const std::function<void(::common::Natinfo&)>& change) {
    std::lock_guard<std::mutex> l(mu_);
    change(nat_);
}

bool NatRecord::Detected() const {
    std::lock_guard<std::mutex> l(mu_);
    return detected_;
}

void NatRecord::SetDetected(bool on) {
    std::lock_guard<std::mutex> l(mu_);
    detected_ = on;
}

bool NatRecord::Begin(int64_t nowMs, int64_t& lastMs) {
    std::lock_guard<std::mutex> l(mu_);
    lastMs = lastMs_;
    if (lastMs_ != 0 && nowMs - lastMs_ < kNatDetectGapMs) return false;
    lastMs_ = nowMs;
    return true;
}

NatRecord& ProcessNatRecord() {
    static NatRecord rec;
    return rec;
}

}  // namespace pellwin::uauser
