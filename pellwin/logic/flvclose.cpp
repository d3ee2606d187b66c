#include "logic/flvclose.h"

#include "common/global/flvctx.h"
#include "logic/flvdevice.h"

namespace pellwin::logic {

void FlvClose(const logs::QELogPtr& log, const std::string& uid, qorvlivesrv::Session& live) {
    deviceClose(log, uid, live.Id());
    FlvCloseStream(live);
}

void FlvCloseStream(qorvlivesrv::Session& live) {
    auto ctx = global::FlvCtxOf(live);
    if (!ctx) return;
    ctx->DelAllRtmpPub();
    ctx->CloseAudio();
    ctx->CloseVideo();
    if (ctx->IsNeedRecord()) ctx->GetRecordCtx()->Complete();
}

std::function<void(qorvlivesrv::Session&)> FlvCloseHandler(logs::QELogPtr log, std::string uid) {
    return [log = std::move(log), uid = std::move(uid)](qorvlivesrv::Session& live) { FlvClose(log, uid, live); };
}

}  // namespace pellwin::logic
