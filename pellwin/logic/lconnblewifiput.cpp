#include "logic/lconnblewifiput.h"

#include <mutex>

#include "logic/blewifianswer.h"
#include "logic/blewifisession.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnBleWifiPut) {
    auto reply = std::make_shared<ConnBleWifiPut::Resp>();
    auto ble = TakeBleWifi(ctx, req.session_id());
    if (!ble.ok()) return Fail(reply, kCodeNoSession, ble.error());
    std::lock_guard<std::mutex> l(ble.value().session->CmdLock);
    auto& codec = *ble.value().codec;
    qorviotpb::SmallPacket frag;
    frag.Mtu = 20;
    const auto& in = req.ble_data();
    if (Status st = frag.Unpack(Bytes(in.begin(), in.end())); !st) return Fail(reply, kCodeLocalCodec, st.error());
    codec.SmallPacketPut(std::move(frag));
    auto answer = DecodeBleWifiAnswer(codec);
    reply->set_did(answer.did);
    reply->set_lsign(answer.lsign);
    return Done(reply);
}

}  // namespace pellwin::logic
