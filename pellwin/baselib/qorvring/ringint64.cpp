#include "baselib/qorvring/ringint64.h"

#include "baselib/common/clock.h"
#include "baselib/common/format.h"

namespace pellwin {

RingInt64::RingInt64(int capacity)
    : array_(static_cast<size_t>(capacity < 2 ? 2 : capacity)),
      tt_(array_.size()),
      idx_(static_cast<int>(array_.size()) - 2),
      max_(static_cast<int>(array_.size())) {}

void RingInt64::Add(int64_t value) {
    if (value == 0) return;
    std::lock_guard<std::mutex> lock(l_);
    if (isFree_) return;
    if (idx_ >= max_) idx_ = 0;
    auto i = static_cast<size_t>(idx_);
    if (tt_[i] > 0) ott_ = tt_[i];
    int64_t now = common::GetTimeMs();
    array_[i] = value;
    tt_[i] = now;
    if (ott_ == 0) ott_ = now;
    ++idx_;
    ++total_;
}

std::pair<int64_t, int64_t> RingInt64::Sum() const {
    std::lock_guard<std::mutex> lock(l_);
    if (isFree_) return {0, 0};
    int64_t sum = 0;
    for (int64_t v : array_) sum += v;
    return {sum, ott_};
}

std::string RingInt64::Debug() const {
    std::lock_guard<std::mutex> lock(l_);
    if (isFree_) return {};
    return Sprintf("val: %v, idx: %d, max: %d", array_, idx_, max_);
}

void RingInt64::SetName(std::string name) {
    std::lock_guard<std::mutex> lock(l_);
    name_ = std::move(name);
}

std::string RingInt64::Name() const {
    std::lock_guard<std::mutex> lock(l_);
    return name_;
}

void RingInt64::Free() {
    std::lock_guard<std::mutex> lock(l_);
    array_.clear();
    tt_.clear();
    isFree_ = true;
}

int64_t RingInt64::Total() const {
    std::lock_guard<std::mutex> lock(l_);
    return total_;
}

}  // namespace pellwin
