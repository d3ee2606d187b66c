#include "logic/lconnblewifiget.h"

#include <mutex>

#include "baselib/common/format.h"
#include "logic/blewifisession.h"
#include "logs/qelog.h"

namespace pellwin::logic {

namespace {

constexpr int32_t kCidWifiProvision = 10008;
constexpr int kBleMtu = 20;
constexpr size_t kBleFragmentPayload = kBleMtu - 3;

}  // namespace

// The body is encrypted under the one shared provisioning key: neither it
// nor its fragments are logged, only their sizes, and the pass phrase is
// masked in the request attached to the line.
PELLWIN_LOGIC_FUNCTION(ConnBleWifiGet) {
    auto reply = std::make_shared<ConnBleWifiGet::Resp>();
    auto ble = TakeBleWifi(ctx, req.session_id());
    if (!ble.ok()) return Fail(reply, kCodeNoSession, ble.error());
    std::lock_guard<std::mutex> l(ble.value().session->BleWifiLock);
    auto& codec = *ble.value().codec;
    codec.SmallPacketClear();

    auto cmd = uauser::NewSimpleIotCmd("", "", 0);
    cmd.set_ans(true);
    auto* base = cmd.mutable_cmds(0);
    base->set_cid(kCidWifiProvision);
    base->add_pstr(req.ssid());
    base->add_pstr(req.ssid_pwd());
    base->add_pstr("");
    auto body = codec.Encode(cmd);
    if (!body.ok()) return Fail(reply, kCodeLocalCodec, body.error());

    auto log = logs::DefaultLog();
    ConnBleWifiGet::Req shown = req;
    if (!shown.ssid_pwd().empty()) shown.set_ssid_pwd("******");
    const size_t count = (body.value().size() + kBleFragmentPayload - 1) / kBleFragmentPayload;
    log->With("req", shown.ShortDebugString())->Debugf("sbody(%d), fragments: %d.", body.value().size(), count);
    // A total is one byte: a longer body is refused whole rather than sent
    // in part.
    if (count > qorviotpb::kMaxFragments) {
        Error e("数组长度超过SmallPacket允许的分包最大数");
        log->Warnf("t.SmallPacketSplitByIdx(sbody, 20, %d(%d)), %s.", 1, count, e);
        return Fail(reply, kCodeLocalCodec, e);
    }
    const int n = static_cast<int>(count);
    for (int i = 1; i <= n; ++i) {
        auto frag = codec.SmallPacketSplitByIdx(body.value(), kBleMtu, i);
        if (!frag.ok()) {
            log->Warnf("t.SmallPacketSplitByIdx(sbody, 20, %d(%d)), %s.", i, n, frag.error());
            return Fail(reply, kCodeLocalCodec, frag.error());
        }
        log->With("idx", i)->Debugf("t.SmallPacketSplitByIdx(), length: %d.", frag.value().size());
        reply->add_ble_data(std::string(frag.value().begin(), frag.value().end()));
    }
    return Done(reply);
}

}  // namespace pellwin::logic
