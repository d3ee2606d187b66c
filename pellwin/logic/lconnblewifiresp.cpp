#include "logic/lconnblewifiresp.h"

#include <mutex>

#include "logic/blewifianswer.h"
#include "logic/blewifisession.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnBleWifiResp) {
    auto reply = std::make_shared<ConnBleWifiResp::Resp>();
    auto ble = TakeBleWifi(ctx, req.session_id());
    if (!ble.ok()) return Fail(reply, kCodeNoSession, ble.error());
    std::lock_guard<std::mutex> l(ble.value().session->CmdLock);
    auto answer = DecodeBleWifiAnswer(*ble.value().codec);
    reply->set_did(answer.did);
    reply->set_lsign(answer.lsign);
    return Done(reply);
}

}  // namespace pellwin::logic
