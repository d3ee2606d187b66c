// The steps of CreateSession and DestroyedSession that every front end
// shares: the login check, the account-check record and the closing of a
// destroyed session's connections.
#pragma once

#include <cstdint>

#include "CreateSession.pb.h"
#include "DestroyedSession.pb.h"
#include "controller/precall.h"

namespace pellwin::controller {

// Fields, then factory mode or the account check; nothing stored.
PreResult LoginPreCall(const qorvtx::ContextPtr& ctx, const CreateSession::Req& req);
// The Debug record "CreateSession info", without the two secrets.
void CreateSessionPostCall(const qorvtx::ContextPtr& ctx, const CreateSession::Req& req,
                           const CreateSession::Resp* resp, uint64_t code);
// With code 0: closes the session's connections except those still serving
// FLV to the session's user.
void DestroyedSessionPostCall(const qorvtx::ContextPtr& ctx, const DestroyedSession::Req& req, uint64_t code);

}  // namespace pellwin::controller
