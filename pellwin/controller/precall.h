// The pre-checks of the agent API's commands, shared by every front end:
// each variant tests the request's fields in its own order, looks the
// session up and binds it to the request context.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <google/protobuf/message.h>

#include "baselib/common/error.h"
#include "controller/commandtable.h"
#include "micro/qorvtx/context.h"

namespace pellwin::controller {

inline constexpr uint64_t kCodeEmpty = 104;
inline constexpr uint64_t kCodeNoSession = 120;
inline constexpr uint64_t kCodeAuthFailed = 201;
inline constexpr uint64_t kCodeNotConnected = 15100;

// (code, error): no error lets the command go on, with code 0.
using PreResult = std::pair<uint64_t, std::optional<Error>>;

// The variant's checks on a request of its command. Login, the account
// check of CreateSession, is LoginPreCall's (sessionsteps.h).
PreResult PreCall(PreKind kind, const qorvtx::ContextPtr& ctx, const google::protobuf::Message& req);

}  // namespace pellwin::controller
