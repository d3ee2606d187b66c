#include "logic/lconnblewifiresp.h"

#include <mutex>

#include "logic/blewifianswer.h"
#include "logic/blewifisession.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnBleWifiResp) {
    auto reply = std::make_shared<ConnBleWifiResp::Resp>();
    auto ble = TakeBleWifi(ctx, req.session_id());
    if (!ble.ok()) return Fail(reply, kCodeNoSession, ble.error());
    std::lock_guard<std::mutex> l(ble.value().session->BleWifiLock);
    // The put that completes an answer refuses a broken one, so a kept
    // list reads as an answer or as unfinished; the error is a safeguard.
    auto answer = DecodeBleWifiAnswer(*ble.value().codec);
    if (!answer.ok()) return Fail(reply, kCodeLocalCodec, answer.error());
    reply->set_did(answer.value().did);
    reply->set_lsign(answer.value().lsign);
    return Done(reply);
}

}  // namespace pellwin::logic
