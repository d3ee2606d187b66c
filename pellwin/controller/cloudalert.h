// Playback by alert: the thumbnail or the recording an alert names, fetched
// from object storage into the local cache and published as an address,
// pushed to the user's WebSocket, played back or converted.
#pragma once

#include <cstdint>
#include <string>

#include "micro/qorvtx/context.h"
#include "ravlink/useragent/api_unit_headers.h"

namespace pellwin::controller {

// The thumbnail's address for action 10, else empty. Every failure is
// logged; nothing of it reaches the caller.
std::string DoPlayCloudByAlert(const qorvtx::ContextPtr& ctx, const PlayCloudByAlert::Req& req);

// The after-step of the HTTP and gRPC faces, run before they answer: for
// an accepted request with an action up to 10 it fills the reply's did and
// imgurl. `resp` may be none (a refused request).
void PlayCloudByAlertPostCall(const qorvtx::ContextPtr& ctx, const PlayCloudByAlert::Req& req,
                              PlayCloudByAlert::Resp* resp, uint64_t code);

// The qerpc face runs the work around its reply: the address of action 10
// goes into the reply, the other actions run once it has been written.
// Each request runs the work once.
void PlayCloudByAlertBeforeReply(const qorvtx::ContextPtr& ctx, const PlayCloudByAlert::Req& req,
                                 PlayCloudByAlert::Resp& resp, uint64_t code);
void PlayCloudByAlertAfterReply(const qorvtx::ContextPtr& ctx, const PlayCloudByAlert::Req& req, uint64_t code);

// The request as a log field: the key secret, the session token and the
// media key of both storage settings left out.
std::string AlertReqLogJson(const PlayCloudByAlert::Req& req);

}  // namespace pellwin::controller
