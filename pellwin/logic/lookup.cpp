#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "logic/logic.h"

namespace pellwin::logic {

Result<uauser::RavlinkPtr> LookupRavlink(const qorvtx::ContextPtr& ctx, const std::string& did) {
    auto session = global::GetToken(ctx);
    if (session) {
        auto [link, ok] = global::GetRavlink(session->Username, did);
        if (ok && link) return link;
    }
    return Error::Format("did: %s, 没有发现连接", did);
}

}  // namespace pellwin::logic
