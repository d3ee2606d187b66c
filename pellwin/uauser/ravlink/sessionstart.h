// The steps a remote set-up shares: reading a step's answer and starting
// the session with the device over the fresh link.
#pragma once

#include <chrono>
#include <cstdint>

#include "baselib/common/result.h"
#include "qerpc/rpccliconn.h"

namespace pellwin::uauser {

// A call that failed or an answer with a non-zero code fails the step, the
// code (or 1) in `failCode`.
template <typename Answer>
Status Answered(const Result<Answer>& a, const char* name, uint64_t& failCode) {
    if (!a.ok()) {
        failCode = 1;
        return Error::Format("%s.QECall(), %s", name, a.error());
    }
    if (const uint64_t c = a.value().packet->Code; c != 0) {
        failCode = c;
        return Error::Format("%s, Code: %d", name, c);
    }
    return Ok();
}

// SyncConn 1: a flag above 0 is up; 0 means the device is still getting
// ready and is asked again a few times while `deadline` allows.
Status StartSession(const qerpc::RPCCliConnPtr& conn, std::chrono::steady_clock::time_point deadline,
                    uint64_t& failCode);

}  // namespace pellwin::uauser
