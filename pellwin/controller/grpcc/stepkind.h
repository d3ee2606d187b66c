// What a command does between its pre-check and its after-step on the gRPC
// face, read off the command table.
#pragma once

#include "controller/commandtable.h"

namespace pellwin::controller::grpcc {

enum class StepKind {
    Logic,         // the command's logic function
    NoWork,        // a fresh empty answer; the after-step may act
    SessionModel,  // the session model (DestroyedSession)
    OwnContext,    // the session model with a request id of the call (CreateSession)
};

constexpr StepKind StepOf(const CommandRow& row) {
    switch (row.req) {
    case ReqKind::Std:
    case ReqKind::NoPre:
        return StepKind::Logic;
    case ReqKind::Destroy:
        return StepKind::SessionModel;
    case ReqKind::Create:
        return StepKind::OwnContext;
    case ReqKind::PreEmpty:
    case ReqKind::PreEmptyPost:
    case ReqKind::Bare:
    case ReqKind::Alert:
        return StepKind::NoWork;
    }
    return StepKind::Logic;
}

}  // namespace pellwin::controller::grpcc
