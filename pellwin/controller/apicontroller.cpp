#include "controller/apicontroller.h"

namespace pellwin::controller {

qorvtx::ContextPtr QerpcRequestContext(const qerpc::RPCConnPtr& conn) {
    auto ctx = qorvtx::Context::Background();
    auto v = std::make_shared<global::CtxValue>();
    v->ReqType = 2;
    if (conn) {
        auto peer = rpcmultiserv::QerpcRemoteInfo(conn->RemoteAddr());
        if (peer.ok()) v->RemoteIP = peer.value().host;
    }
    global::SetCtxValue(ctx, v);
    return ctx;
}

void RegisterControllers(qerpc::Service& svc) {
#define PELLWIN_REGISTER_ONE(Cmd) Cmd::RegisterService(svc, std::make_shared<Cmd##er>());
    PELLWIN_API_UNITS(PELLWIN_REGISTER_ONE)
#undef PELLWIN_REGISTER_ONE
}

}  // namespace pellwin::controller
