#include "logic/luastoppush.h"

#include <mutex>

#include "common/global/valuectx.h"
#include "logs/qelog.h"
#include "qemq/qemqclient.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(UAStopPush) {
    auto reply = std::make_shared<UAStopPush::Resp>();
    auto si = global::GetToken(ctx);
    if (!si) return Done(reply);
    global::MqClientPtr mq;
    {
        std::lock_guard<std::mutex> l(si->CmdLock);
        mq = si->TakeMqcli();
    }
    if (!mq) {
        logs::DefaultLog()->Debugf("session_id: %s, not exist.", req.session_id());
        return Done(reply);
    }
    logs::DefaultLog()->Debugf("UAStopPush, sessionid: %s, si.Mqcli.Stop().", si->SessionID);
    // Taken out first: the stop waits for the client's tasks, and nobody
    // else can reach the client any more.
    mq->Stop();
    return Done(reply);
}

}  // namespace pellwin::logic
