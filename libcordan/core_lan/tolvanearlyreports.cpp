#include "core_lan/tolvanearlyreports.h"

#include <algorithm>

namespace {

template <class List>
auto findHandle(List& kept, void* handle) {
    return std::find_if(kept.begin(), kept.end(), [handle](const auto& entry) { return entry.first == handle; });
}

}  // namespace

void TolvanEarlyReports::connectStarted() { ++underWay_; }

std::optional<WyvChannelStatus> TolvanEarlyReports::connectReturned(void* handle) {
    if (underWay_ > 0) --underWay_;
    std::optional<WyvChannelStatus> status;
    if (handle) {
        const auto found = findHandle(kept_, handle);
        if (found != kept_.end()) {
            status = found->second;
            kept_.erase(found);
        }
    }
    if (underWay_ == 0) kept_.clear();
    return status;
}

void TolvanEarlyReports::report(void* handle, WyvChannelStatus status) {
    if (!handle) return;
    const auto found = findHandle(kept_, handle);
    if (status == ClientDisconnect) {
        if (found != kept_.end()) kept_.erase(found);
        return;
    }
    if (underWay_ == 0) return;
    if (found != kept_.end()) {
        found->second = status;
        return;
    }
    if (kept_.size() >= kMaxKept) kept_.erase(kept_.begin());
    kept_.emplace_back(handle, status);
}
