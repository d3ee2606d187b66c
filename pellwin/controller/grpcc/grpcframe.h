// The frame every gRPC command call runs in, whatever the command: request
// context, pre-check, command step, the "code" header, after-step, one log
// line and the error text that carries the code. The typed handlers hand
// their three stages in; everything else is here, once.
#pragma once

#include <google/protobuf/message.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "baselib/common/result.h"
#include "controller/commandtable.h"
#include "controller/grpcc/stepkind.h"
#include "controller/precall.h"
#include "micro/qorvtx/context.h"

namespace grpc {
class ServerContext;
}

namespace pellwin::controller::grpcc {

struct StepOutcome {
    std::shared_ptr<google::protobuf::Message> resp;
    uint64_t code = 0;
    std::optional<Error> err;
};

struct FrameSteps {
    std::function<PreResult(const qorvtx::ContextPtr&)> pre;
    std::function<StepOutcome(const qorvtx::ContextPtr&)> step;
    // `resp` is none after a refused pre-check.
    std::function<void(const qorvtx::ContextPtr&, const google::protobuf::Message* resp, uint64_t code)> post;
};

// The request context of a gRPC call: a fresh background one with the
// request value (type 3, the peer's IP), so the call's deadline and
// cancellation reach no step. CreateSession's instead has the call as its
// parent and the request id of the call's "req_id" metadata or a new one.
qorvtx::ContextPtr RequestContext(grpc::ServerContext* call, StepKind kind);

// The answer of the call (none when the step made none) or the error
// "code: %d, %s". `call` may be null (no peer, no header).
Result<std::shared_ptr<google::protobuf::Message>> RunFrame(grpc::ServerContext* call, const CommandRow& row,
                                                            const google::protobuf::Message& req,
                                                            const FrameSteps& steps);

}  // namespace pellwin::controller::grpcc
