// GrpcHandler: one command's gRPC server object. It hands the command's
// pre-check and after-step (its controller's) and its command step to the
// shared frame; it holds no state, so one value serves every call.
#pragma once

#include <memory>
#include <string>

#include "controller/apicontroller.h"
#include "controller/grpcc/grpcframe.h"
#include "controller/grpcc/stepkind.h"
#include "controller/logicwiring.h"
#include "qerpc/grpcbinding.h"

namespace pellwin::controller::grpcc {

// The code of a command whose step is not in this build, as on qerpc.
inline constexpr uint64_t kCodeUnbuilt = kCodeUnavailable;

// Unit names one API command: its messages (Req, Resp) and its controller
// type (Controller).
template <typename Unit>
class GrpcHandler : public qerpc::QERpcServer<typename Unit::Req, typename Unit::Resp> {
public:
    using Req = typename Unit::Req;
    using Resp = typename Unit::Resp;
    using Controller = typename Unit::Controller;

    Result<Resp> PCall(grpc::ServerContext* call, const Req& req) override {
        const Controller& ctl = controller();
        const CommandRow& row = ctl.Row();
        FrameSteps steps;
        steps.pre = [&](const qorvtx::ContextPtr& ctx) { return ctl.PreCall(ctx, req); };
        steps.step = [&](const qorvtx::ContextPtr& ctx) { return commandStep(row, ctx, req); };
        steps.post = [&](const qorvtx::ContextPtr& ctx, const google::protobuf::Message* resp, uint64_t code) {
            // The frame's answer is made mutable; the alert after-step fills it.
            ctl.PostCall(ctx, req, const_cast<Resp*>(static_cast<const Resp*>(resp)), code);
        };
        auto answer = RunFrame(call, row, req, steps);
        if (!answer.ok()) return answer.error();
        Resp out;
        if (answer.value()) out.Swap(static_cast<Resp*>(answer.value().get()));
        return out;
    }

private:
    static const Controller& controller() {
        static const Controller ctl;
        return ctl;
    }

    static StepOutcome commandStep(const CommandRow& row, const qorvtx::ContextPtr& ctx, const Req& req) {
        if (StepOf(row) == StepKind::NoWork) return StepOutcome{std::make_shared<Resp>(), 0, std::nullopt};
        static const LogicFn<Req, Resp> logic = LogicOf<Req, Resp>();
        if (!logic) return unbuilt(row);
        auto [resp, code, err] = logic(ctx, nullptr, nullptr, req);
        return StepOutcome{std::move(resp), code, std::move(err)};
    }

    static StepOutcome unbuilt(const CommandRow& row) {
        return StepOutcome{nullptr, kCodeUnbuilt,
                           Error::Format("%s, refused: its logic is not in this build", std::string(row.name))};
    }
};

}  // namespace pellwin::controller::grpcc
