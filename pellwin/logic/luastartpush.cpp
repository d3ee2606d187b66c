#include "logic/luastartpush.h"

#include <mutex>

#include "common/global/valuectx.h"
#include "logs/qelog.h"
#include "qemq/qemqclient.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(UAStartPush) {
    auto reply = std::make_shared<UAStartPush::Resp>();
    auto si = global::GetToken(ctx);
    if (!si) return Done(reply);
    std::lock_guard<std::mutex> l(si->CmdLock);
    if (si->Mqcli()) {
        logs::DefaultLog()->Debugf("session_id: %s, Push exist.", req.session_id());
        return Done(reply);
    }
    auto mq = std::make_shared<qemq::QEMQClient>(si->UserConfig);
    mq->Start();
    si->SetMqcli(std::move(mq));
    return Done(reply);
}

}  // namespace pellwin::logic
