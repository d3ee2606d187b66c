#include "uauser/ravlink/ravlink_iot.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ExecIOTCMD.qerpc.h"
#include "baselib/common/clock.h"
#include "baselib/common/format.h"
#include "logs/qelog.h"
#include "logs/redact.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "uauser/ravlink/ravlink_call.h"
#include "uauser/ravlink/ravlink_cmds.h"

namespace pellwin::uauser {

namespace {

constexpr int32_t kCmdIRCutSet = 2635;
constexpr int32_t kCmdAudioPlay = 2614;

ExecIOTCMD::Req oneCommand(int32_t cid, std::initializer_list<int64_t> pint) {
    ExecIOTCMD::Req req;
    auto* iot = req.mutable_iot_cmds();
    iot->set_timestamp(common::GetTimeMs());
    auto* cmd = iot->add_cmds();
    cmd->set_cid(cid);
    for (int64_t v : pint) cmd->add_pint(v);
    return req;
}

const ::common::BaseCmd* firstCmd(const ExecIOTCMD::Req& m) {
    return m.has_iot_cmds() && m.iot_cmds().cmds_size() > 0 ? &m.iot_cmds().cmds(0) : nullptr;
}
const ::common::BaseCmd* firstCmd(const ExecIOTCMD::Resp& m) {
    return m.has_iot_cmds() && m.iot_cmds().cmds_size() > 0 ? &m.iot_cmds().cmds(0) : nullptr;
}

bool provisioning(const ::common::QeiotCmd& iot) {
    return std::any_of(iot.cmds().begin(), iot.cmds().end(),
                       [](const ::common::BaseCmd& c) { return c.cid() == kCidWifiProvision; });
}

// The Wi-Fi provisioning command carries the network's pass phrase in its
// texts and bytes: the log gets neither.
template <typename M>
M forLog(const M& m) {
    M out = m;
    if (!out.has_iot_cmds() || !provisioning(out.iot_cmds())) return out;
    for (auto& c : *out.mutable_iot_cmds()->mutable_cmds()) {
        if (c.cid() != kCidWifiProvision) continue;
        for (auto& s : *c.mutable_pstr()) s = logs::kRedacted;
        c.clear_pbs();
    }
    return out;
}

std::string pbsHex(const ::common::BaseCmd* c) {
    if (!c) return "";
    if (c->cid() == kCidWifiProvision && !c->pbs().empty()) return logs::kRedacted;
    return Sprintf("%x", Bytes(c->pbs().begin(), c->pbs().end()));
}

bool lists(const DeviceInfo& dev, int32_t cmd) {
    for (const auto& info : dev.SkillCmds)
        if (std::find(info.cmds.begin(), info.cmds.end(), cmd) != info.cmds.end()) return true;
    return false;
}

// The factory test's picture and sound: IR-cut 1 and audio on when it
// starts, IR-cut 2 and audio off when it ends.
void factorySteps(Ravlink& l, bool starting, bool irCut, bool audio) {
    auto log = logs::DefaultLog();
    const int32_t mode = starting ? 1 : 2;
    if (irCut) {
        if (Status st = IRCutSet(l, 0, mode); !st)
            log->Warnf("did: %s, fc.IRCutSet(0, %d), %s.", l.Did(), mode, st.error());
    }
    if (!audio) return;
    if (starting) {
        if (auto r = AudioPlay(l, 0); !r.ok()) log->Warnf("did: %s, fc.AudioPlay(0), %s.", l.Did(), r.error());
    } else if (Status st = AudioPause(l, 0); !st) {
        log->Warnf("did: %s, fc.AudioPause(0), %s.", l.Did(), st.error());
    }
}

void factoryFollowUp(Ravlink& l, const LocalDevs& local, int64_t second) {
    auto log = logs::DefaultLog();
    auto dev = local.GetDevByDid(l.Did());
    if (!dev.ok()) {
        log->Warnf("ExecIOTCMD, did: %s, localDevs.GetDevByDid(fc.remoteDid): %s.", l.Did(), dev.error());
        return;
    }
    if (dev.value().SkillCmds.empty()) {
        log->Warnf("ExecIOTCMD, did: %s, dv.Pbskill: is nil.", l.Did());
        return;
    }
    const bool starting = second == 0;
    if (starting && l.factoryTest.exchange(true)) return;
    const bool irCut = lists(dev.value(), kCmdIRCutSet);
    const bool audio = lists(dev.value(), kCmdAudioPlay);
    auto self = l.shared_from_this();
    (void)l.Tasks().Spawn([self, starting, irCut, audio] {
        if (!starting) self->factoryTest.store(false);
        factorySteps(*self, starting, irCut, audio);
    });
}

}  // namespace

Result<int32_t> GetLowPowerState(Ravlink& l, int32_t channel) {
    auto r = ravcall::Call(l, RAVLINK_COMMAND_AS(ExecIOTCMD, "GetLowPowerState", true),
                           oneCommand(kCidLowPowerGet, {channel}));
    if (!r.ok()) return r.error();
    const auto& resp = *r.value();
    if (!resp.has_iot_cmds() || resp.iot_cmds().cmds_size() != 1 || resp.iot_cmds().cmds(0).pint_size() == 0)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(resp.iot_cmds().cmds(0).pint(0)));
}

Result<int64_t> SetLowPowerState(Ravlink& l, int32_t channel, int32_t state) {
    auto r = ravcall::Call(l, RAVLINK_COMMAND_AS(ExecIOTCMD, "SetLowPowerState", true),
                           oneCommand(kCidLowPowerSet, {channel, state}));
    if (!r.ok()) return Result<int64_t>(0, r.error());
    const auto* first = firstCmd(*r.value());
    return first && first->pint_size() > 0 ? first->pint(0) : 0;
}

Result<std::string> ExecIOTCMD(Ravlink& l, const LocalDevs& local, const std::string& reqJSON) {
    const char* name = ExecIOTCMD::kCmdName;
    if (Status st = l.Usable(); !st) return ravcall::Failed(l, name, st.error());
    ExecIOTCMD::Req req;
    if (!pbjson::FromJson(reqJSON, req).ok()) {
        // The text may hold a pass phrase: the caller gets it back, the log
        // only its size.
        logs::DefaultLog()->Errorf("%s, did: %s, reqJSON of %d bytes, 不是 ExecIOTCMD.Req 序列化后的值.", name,
                                   l.Did(), reqJSON.size());
        return Error::Format("reqJSON: %s, 不是 ExecIOTCMD.Req 序列化后的值", reqJSON);
    }
    auto log = logs::DefaultLog();
    const auto logged = forLog(req);
    auto a = ravcall::Exchange(l, RAVLINK_COMMAND(ExecIOTCMD, true), req);
    if (!a.ok()) {
        log->Debugw(Sprintf("ExecIOTCMD, did: %s, uid: %s, req.pbs: [%s], %s.", l.Did(), l.Userid(),
                            pbsHex(firstCmd(req)), a.error()),
                    "req", logs::Json{pbjson::LogJson(logged)});
        return a.error();
    }
    const auto& resp = *a.value().resp;
    auto json = pbjson::ToJson(resp);
    if (!json.ok()) return ravcall::Failed(l, name, Error::Format("json.Marshal(resp), %s", json.error()));
    if (log->Enabled(logs::Level::Debug)) {
        log->Debugw(Sprintf("ExecIOTCMD, did: %s, uid: %s, rtt: %d, req.pbs: [%s], resp.pbs: [%s].", l.Did(),
                            l.Userid(), a.value().rttMs, pbsHex(firstCmd(req)), pbsHex(firstCmd(resp))),
                    "req", logs::Json{pbjson::LogJson(logged)}, "resp", logs::Json{pbjson::LogJson(forLog(resp))});
        if (const auto* one = firstCmd(logged))
            log->Debugw(Sprintf("ExecIOTCMD, did: %s.", l.Did()), "cmdOne", logs::Json{pbjson::LogJson(*one)});
    }
    const auto* first = firstCmd(req);
    if (first && first->cid() == kCidFactoryTest && first->pint_size() == 2) factoryFollowUp(l, local, first->pint(1));
    return json.value();
}

}  // namespace pellwin::uauser
