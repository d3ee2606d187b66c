#include "logic/lconnblewifiput.h"

#include <mutex>

#include "logic/blewifianswer.h"
#include "logic/blewifisession.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnBleWifiPut) {
    auto reply = std::make_shared<ConnBleWifiPut::Resp>();
    auto ble = TakeBleWifi(ctx, req.session_id());
    if (!ble.ok()) return Fail(reply, kCodeNoSession, ble.error());
    std::lock_guard<std::mutex> l(ble.value().session->BleWifiLock);
    auto& codec = *ble.value().codec;
    qorviotpb::SmallPacket frag;
    frag.Mtu = 20;
    const auto& in = req.ble_data();
    if (Status st = frag.Unpack(Bytes(in.begin(), in.end())); !st) return Fail(reply, kCodeLocalCodec, st.error());
    if (Status st = codec.SmallPacketAdd(std::move(frag)); !st) return Fail(reply, kCodeLocalCodec, st.error());
    // A fragment that completes a broken answer is taken back: the list
    // stays as good as it was, and a repeated fragment can still mend it.
    auto answer = DecodeBleWifiAnswer(codec);
    if (!answer.ok()) {
        codec.SmallPacketDropLast();
        return Fail(reply, kCodeLocalCodec, answer.error());
    }
    reply->set_did(answer.value().did);
    reply->set_lsign(answer.value().lsign);
    return Done(reply);
}

}  // namespace pellwin::logic
