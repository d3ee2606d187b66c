// The logic of CreateSession and DestroyedSession, shared by every front end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "CreateSession.pb.h"
#include "DestroyedSession.pb.h"
#include "baselib/common/error.h"
#include "common/global/sessioninfo.h"
#include "micro/qorvtx/context.h"
#include "model/logicresult.h"

namespace pellwin::model {

// Makes the user's new session and replaces an older one; always code 0.
LogicResult<CreateSession::Resp> MCreateSession(const qorvtx::ContextPtr& ctx, const CreateSession::Req& req);
// Takes the session out of SessionCache and stops its broker client.
LogicResult<DestroyedSession::Resp> MDestroyedSession(const qorvtx::ContextPtr& ctx,
                                                      const DestroyedSession::Req& req);

// The settings of a new session's device connections.
uauser::ConfigPtr SessionConfig(const CreateSession::Req& req);

// Ends what an older session of the same user held: with a WebSocket bound,
// its WebSocket entry, its connections and the socket; its broker client in
// every case. Runs on a task of its own.
void ReplaceSession(const global::SessionInfoPtr& old, const std::string& reqId, const std::string& user);

// The connections recorded under `oldId` are recorded under `newId` from
// now on, so pushes, clean-ups and the sweep of the new session find them.
// Entries are replaced, never changed in place: readers may hold them.
// Returns how many moved.
size_t MoveSessionConns(const std::string& oldId, const std::string& newId, const std::string& user);

}  // namespace pellwin::model
