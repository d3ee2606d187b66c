// The agent's own NAT record: what the NAT detection and the UPnP mapping
// found out, sent along with every P2P set-up. One per process; the
// detection pass is kept at most once per kNatDetectGapMs.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "base/common/common.pb.h"

namespace pellwin::uauser {

// NAT types the detection decides: the same outside address seen by both
// servers, a different one, or no usable answer.
inline constexpr int32_t kNatTypeCone = 3;
inline constexpr int32_t kNatTypeSymmetric = 4;
inline constexpr int64_t kNatDetectGapMs = 4000;

class NatRecord {
public:
    ::common::Natinfo Get() const;
    void Update(const std::function<void(::common::Natinfo&)>& change);
    bool Detected() const;
    void SetDetected(bool on);
    // Takes the pass slot unless a pass began less than kNatDetectGapMs
    // before `nowMs`; `lastMs` gets the start of the previous pass.
    bool Begin(int64_t nowMs, int64_t& lastMs);

private:
    mutable std::mutex mu_;
    ::common::Natinfo nat_;
    bool detected_ = false;
    int64_t lastMs_ = 0;
};

NatRecord& ProcessNatRecord();

}  // namespace pellwin::uauser
