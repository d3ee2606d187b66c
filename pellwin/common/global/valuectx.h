// The request value every front end stores in a request's context, under
// the agent's one key, and the session it carries.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "common/global/sessioninfo.h"
#include "micro/qorvtx/context.h"

namespace pellwin::global {

struct CtxValue {
    std::string RemoteIP;
    std::string UID;
    SessionInfoPtr Token;
    uint8_t ReqType = 0;  // 1 HTTP, 2 qerpc, 3 gRPC
    // Entries of the request's lists of records that were null in its JSON
    // body, which reads them as empty records: a front end reading JSON
    // fills it, a command that cannot take such an entry refuses it.
    std::set<const void*> NullEntries;
};
using CtxValuePtr = std::shared_ptr<CtxValue>;

// The one key of the request value; only this package can make it.
const qorvtx::Key& ctxKey();

// Stores the request value in the context (shared by every copy of it).
void SetCtxValue(const qorvtx::ContextPtr& ctx, CtxValuePtr v);
// The context's request value, or none.
CtxValuePtr GetCtxValue(const qorvtx::ContextPtr& ctx);

// Stores the session as the request value's Token; nothing without a value.
void SetToken(const qorvtx::ContextPtr& ctx, SessionInfoPtr session);
// The request value's Token; none without a value.
SessionInfoPtr GetToken(const qorvtx::ContextPtr& ctx);

}  // namespace pellwin::global
