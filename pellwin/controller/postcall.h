// The after-steps of the agent API's commands, run once the result is known.
#pragma once

#include <cstdint>

#include <google/protobuf/message.h>

#include "controller/commandtable.h"
#include "micro/qorvtx/context.h"

namespace pellwin::controller {

// `resp` is none when the pre-check refused the request. PlayCloudByAlert's
// after-step fills fields of the reply, so every front end passes the reply
// it is about to send.
void PostCall(PostKind kind, const qorvtx::ContextPtr& ctx, const google::protobuf::Message& req,
              google::protobuf::Message* resp, uint64_t code);

}  // namespace pellwin::controller
