#include "logic/blewifianswer.h"

#include "logs/qelog.h"

namespace pellwin::logic {

Result<BleWifiAnswer> DecodeBleWifiAnswer(const uauser::LocalConnData& codec) {
    // An incomplete answer is the normal state between fragments: no line.
    // Fragments out of range are refused when put, so a join fails only
    // for want of fragments.
    auto body = codec.SmallPacketPack();
    if (!body.ok()) return BleWifiAnswer{};
    auto log = logs::DefaultLog();
    auto icmd = codec.Decode(body.value());
    if (!icmd.ok()) {
        log->Warnf("t.Decode(out), %s.", icmd.error());
        return Error::Format("t.Decode(out), %s", icmd.error());
    }
    const auto& cmd = icmd.value();
    if (cmd.cmds_size() == 0) {
        log->With("icmd", cmd.ShortDebugString())->Warnf("len(icmd.Cmds) == 0, is nil");
        return Error("len(icmd.Cmds) == 0, is nil");
    }
    if (cmd.cmds(0).pstr_size() < 2) {
        log->With("icmd", cmd.ShortDebugString())->Warnf("len(icmd.Cmds[0].Pstr) < 2, 参数错误.");
        return Error("len(icmd.Cmds[0].Pstr) < 2, 参数错误");
    }
    return BleWifiAnswer{cmd.cmds(0).pstr(0), cmd.cmds(0).pstr(1)};
}

}  // namespace pellwin::logic
