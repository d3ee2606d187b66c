// What every logic function of the agent API shares: the three results
// the front ends turn into their answers, the codes they carry, and the
// lookup of the session user's connection to a device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "baselib/common/error.h"
#include "micro/qorvtx/context.h"
#include "model/logicresult.h"
#include "qerpc/binding.h"
#include "uauser/ravlink/ravlink.h"

namespace pellwin::logic {

using model::LogicResult;

inline constexpr uint64_t kCodeOK = 0;
inline constexpr uint64_t kCodeLowPower = 2;
inline constexpr uint64_t kCodeBadJson = 32;
inline constexpr uint64_t kCodeEncode = 33;
inline constexpr uint64_t kCodeDeviceFailed = 49;
inline constexpr uint64_t kCodeLocalCodec = 99;
inline constexpr uint64_t kCodeParam = 102;
inline constexpr uint64_t kCodeEmptyField = 104;
// The pre-check's code for a session it does not know.
inline constexpr uint64_t kCodeNoSession = 120;
inline constexpr uint64_t kCodeNoConnection = 15100;

// The context's session user's connection to did, or the 15100 error
// "did: %s, 没有发现连接".
Result<uauser::RavlinkPtr> LookupRavlink(const qorvtx::ContextPtr& ctx, const std::string& did);

template <typename Resp>
LogicResult<Resp> Fail(std::shared_ptr<Resp> empty, uint64_t code, Error e) {
    return {std::move(empty), code, std::move(e)};
}

template <typename Resp>
LogicResult<Resp> Done(std::shared_ptr<Resp> reply) {
    return {std::move(reply), kCodeOK, std::nullopt};
}

}  // namespace pellwin::logic

// The signature of the logic function of API command Cmd. The qerpc
// connection and packet are none from the HTTP and gRPC front ends.
#define PELLWIN_LOGIC_FUNCTION(Cmd)                                                                          \
    ::pellwin::logic::LogicResult<Cmd::Resp> L##Cmd(                                                         \
        const ::pellwin::qorvtx::ContextPtr& ctx, [[maybe_unused]] const ::pellwin::qerpc::RPCConnPtr& conn, \
        [[maybe_unused]] const ::pellwin::qerpc::CmdPacketPtr& pkt, const Cmd::Req& req)
