// Emptying a session's polled A/V queue. The command answers success, and
// one that kept the frames would report a failure as success; so it runs as
// the command's step on every front end, before the answer.
#pragma once

#include "AVQueueClear.pb.h"
#include "logic/logic.h"

namespace pellwin::controller {

// The pre-check has stored the session; the packets it held are dropped.
logic::LogicResult<AVQueueClear::Resp> LAVQueueClear(const qorvtx::ContextPtr& ctx, const AVQueueClear::Req& req);

}  // namespace pellwin::controller
