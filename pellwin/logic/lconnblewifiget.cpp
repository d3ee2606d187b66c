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
    std::lock_guard<std::mutex> l(ble.value().session->CmdLock);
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
    const int n = static_cast<int>(static_cast<uint8_t>(count));
    log->With("req", shown.ShortDebugString())->Debugf("sbody(%d), fragments: %d.", body.value().size(), count);
    for (int i = 1; i <= n; ++i) {
        auto frag = codec.SmallPacketSplitByIdx(body.value(), kBleMtu, i);
        if (!frag.ok()) {
            log->Warnf("t.SmallPacketSplitByIdx(sbody, 20, %d(%d)), %s.", i, n, frag.error());
            return Fail(reply, kCodeLocalCodec, frag.error());
        }
        log->With("idx", i)->Debugf("t.SmallPacketSplitByIdx(), length: %d.", frag.value().size());
        reply->add_ble_data(std::string(frag.value().begin(), frag.value().end()));
    }
    // A body of more fragments than the one-byte total holds was cut short
    // above (n wraps); it is refused whole rather than sent in part.
    if (static_cast<size_t>(n) != count) {
        Error e = Error::Format("sbody(%d), more than 255 fragments", body.value().size());
        log->Warnf("t.SmallPacketSplitByIdx(sbody, 20, %d(%d)), %s.", n + 1, n, e);
        return Fail(reply, kCodeLocalCodec, e);
    }
    return Done(reply);
}

}  // namespace pellwin::logic
