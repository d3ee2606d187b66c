#include "common/global/factory.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/startup.h"
#include "common/global/wsutil.h"
#include "logs/qelog.h"
#include "pbjson/encode.h"
#include "uauser/conninfo.h"

namespace pellwin::global {
namespace {

// Gives the camera's own start-up messages (its class-70 command among
// them) time to arrive before the live stream is asked for.
constexpr auto kFactoryConnectedPause = std::chrono::milliseconds(215);
constexpr int32_t kFactoryQos = 0;

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Only the search task touches the previous list; the lock is for the
// readers outside it (start-up and tests).
std::mutex previousMu;
std::vector<FactoryNotify>& previousList() {
    static std::vector<FactoryNotify> list;
    return list;
}

std::mutex flvStartMu;
FactoryFlvStart& flvStart() {
    static FactoryFlvStart start;
    return start;
}

Result<std::string> startFlv(const SessionInfoPtr& si, const std::string& did) {
    FactoryFlvStart start;
    {
        std::lock_guard<std::mutex> l(flvStartMu);
        start = flvStart();
    }
    if (!start) return Error("no live-stream start");
    return start(si, did, kFactoryQos);
}

bool hasDid(const std::vector<FactoryNotify>& list, const std::string& did) {
    return std::any_of(list.begin(), list.end(), [&](const FactoryNotify& n) { return n.Did == did; });
}

bool connectedToFactory(const std::string& did) { return ConnectionCache.Get(ConnKey(kFactoryUser, did)).ok(); }

// The report kept by an existing connection, if any.
std::optional<FactoryNotify> keptReport(const ConnectionInfoPtr& ci) {
    if (!ci || !ci->Conn) return std::nullopt;
    auto conn = ci->Conn->GetConn();
    if (!conn) return std::nullopt;
    auto attr = conn->GetAttr();
    if (!attr.ok()) return std::nullopt;
    const auto* info = std::any_cast<uauser::ConnInfoPtr>(&attr.value());
    if (!info || !*info) return std::nullopt;
    auto ext = (*info)->Ext();
    if (const auto* n = std::any_cast<FactoryNotify>(&ext)) return *n;
    return std::nullopt;
}

bool onlyDidsAllow(const std::string& did) {
    const auto& only = PrivateConf.Factory.OnlyDids;
    return only.empty() || std::find(only.begin(), only.end(), did) != only.end();
}

// The versions the camera's last class-70 command carries, when it names
// at least three texts.
void fillVersions(const uauser::RavlinkPtr& link, FactoryNotify& n) {
    auto cmd = link->GoGetLastCmd70();
    if (!cmd.ok() || cmd.value().pstr_size() < 3) return;
    n.RomVer = cmd.value().pstr(1);
    n.HwVer = cmd.value().pstr(2);
}

enum class CameraOutcome { Reported, Skipped, EndPass };

CameraOutcome connectCamera(const logs::QELogPtr& log, const SessionInfoPtr& si, const uauser::DeviceInfo& dev,
                            std::vector<FactoryNotify>& list) {
    auto link = uauser::NewRavlink(si->UserConfig, si->UserConnCache, dev.Did, SharedHandleClose());
    link->SetLanSign(dev.Lsign);
    const int64_t openms = nowMs();
    auto dialled = link->LanDailByDid(FactoryLocalDevs());
    if (!dialled.ok()) {
        log->Errorf("Alldevicecb, fc.LanDailByDid(), code: %d, %s.", link->code.load(), dialled.error());
        return CameraOutcome::Skipped;
    }
    auto ci = std::make_shared<ConnectionInfo>();
    ci->Openms = openms;
    ci->Openokms = nowMs();
    ci->SessionID = si->SessionID;
    ci->Did = dev.Did;
    ci->Conn = link;
    (void)ConnectionCache.Set(ConnKey(kFactoryUser, dev.Did), ci);
    log->Debugf("Alldevicecb, did: %s, lanip: %s, connection ok.", dev.Did, dev.Ipaddr);

    FactoryNotify n;
    std::this_thread::sleep_for(kFactoryConnectedPause);
    if (!PrivateConf.Factory.FlvDisable) {
        auto flv = startFlv(si, dev.Did);
        if (!flv.ok()) {
            log->Errorf("Alldevicecb, GetFlv(), did: %s, %s.", dev.Did, flv.error());
            return CameraOutcome::Skipped;
        }
        log->With("flv", flv.value())
            ->Debugf("Alldevicecb, did: %s(%s), lanip: %s, GetFlv ok.", dev.Did, si->SessionID, dev.Ipaddr);
        n.Flv = flv.value();
    }
    fillVersions(link, n);
    n.SdkVer = dev.SdkVer;
    n.Skill = dev.Skill;
    n.SkillCmds = dev.SkillCmds;
    n.Ipaddr = dev.Ipaddr;
    n.Did = dev.Did;

    auto conn = link->GetConn();
    if (!conn) {
        log->Errorf("fc.GetConn().GetAttr(), %s.", "conn is nil");
        return CameraOutcome::Skipped;
    }
    auto attr = conn->GetAttr();
    if (!attr.ok()) {
        log->Errorf("fc.GetConn().GetAttr(), %s.", attr.error());
        return CameraOutcome::Skipped;
    }
    std::any record = attr.value();
    if (auto* info = std::any_cast<uauser::ConnInfoPtr>(&record); info && *info) {
        (*info)->SetExt(n);
    } else {
        // A connection without the camera registry's record gets a fresh one
        // holding only the report.
        auto fresh = std::make_shared<uauser::ConnInfo>();
        fresh->SetExt(n);
        record = fresh;
    }
    if (auto stored = conn->SetAttr(record); !stored.ok()) {
        log->Warnf("Alldevicecb, did: %s, fc.GetConn().SetAttr(attr), %s.", dev.Did, stored.error());
        return CameraOutcome::EndPass;
    }
    list.push_back(std::move(n));
    return CameraOutcome::Reported;
}

bool listChanged(const std::vector<FactoryNotify>& now, const std::vector<FactoryNotify>& before) {
    if (now.size() != before.size()) return true;
    return std::any_of(now.begin(), now.end(), [&](const FactoryNotify& n) { return !hasDid(before, n.Did); });
}

bool sendNotice(const logs::QELogPtr& log, const std::vector<FactoryNotify>& list) {
    auto ws = GetSessionInfoByUserAdv(kFactoryUser);
    if (!ws.WebsocketConn || !ws.WebsocketLock) return false;
    WsMsg msg;
    msg["method"] = std::string("FactoryNotify");
    if (list.empty()) msg["body"] = std::string("[]");
    else msg["body"] = RawJson{FactoryNotifyListJson(list)};
    auto written = WebsocketWriteMsg("Alldevicecb", ws.WebsocketConn, msg, *ws.WebsocketLock);
    if (!written.ok()) {
        log->Warnf("Alldevicecb, notify, wsutil.WriteServerBinary(websocket, wmsg), %s.", written.error());
        return false;
    }
    return true;
}

}  // namespace

void AppendFactoryNotifyJson(std::string& out, const FactoryNotify& n) {
    out += "{\"did\":";
    pbjson::AppendJsonString(n.Did, out);
    out += ",\"flv\":";
    out += n.Flv ? *n.Flv : std::string("null");
    out += ",\"skill\":";
    pbjson::AppendJsonString(n.Skill, out);
    out += ",\"sdkver\":";
    pbjson::AppendJsonString(n.SdkVer, out);
    out += ",\"skill_cmds\":";
    if (n.SkillCmds.empty()) {
        out += "null";
    } else {
        out += '[';
        for (size_t i = 0; i < n.SkillCmds.size(); ++i) {
            if (i) out += ',';
            out += "{\"class_code\":";
            pbjson::AppendJsonString(n.SkillCmds[i].class_code, out);
            out += ",\"cmds\":[";
            for (size_t j = 0; j < n.SkillCmds[i].cmds.size(); ++j) {
                if (j) out += ',';
                out += std::to_string(n.SkillCmds[i].cmds[j]);
            }
            out += "]}";
        }
        out += ']';
    }
    out += ",\"ipaddr\":";
    pbjson::AppendJsonString(n.Ipaddr, out);
    out += ",\"romver\":";
    pbjson::AppendJsonString(n.RomVer, out);
    out += ",\"hwver\":";
    pbjson::AppendJsonString(n.HwVer, out);
    out += '}';
}

std::string FactoryNotifyListJson(const std::vector<FactoryNotify>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        AppendFactoryNotifyJson(out, list[i]);
    }
    return out + "]";
}

void SetFactoryFlvStart(FactoryFlvStart start) {
    std::lock_guard<std::mutex> l(flvStartMu);
    flvStart() = std::move(start);
}

void Newdevicecb(const std::vector<uauser::DeviceInfo>& devs) {
    auto log = logs::DefaultLog();
    for (const auto& d : devs) {
        log->Debugf("Newdevicecb, did: %s, lanip: %s, port: %d, sign: %s, iot: %v.", d.Did, d.Ipaddr, d.LisPort,
                    d.Lsign, d.IotDevice);
    }
}

void debugfns(const std::vector<FactoryNotify>& list) {
    auto log = logs::DefaultLog();
    log->Debugf("# len: %d---------------------------------------------------", list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& n = list[i];
        log->With("flv", n.Flv ? *n.Flv : std::string("null"))
            ->Debugf("debugfns, idx: %02d, did: %s, ip: %15s, ver: %s(%s).", i + 1, n.Did, n.Ipaddr, n.SdkVer,
                     n.RomVer);
    }
}

void Alldevicecb(const std::vector<uauser::DeviceInfo>& devs) {
    auto log = logs::DefaultLog();
    auto si = GetSessionInfoByUser(kFactoryUser);
    if (!si) {
        log->Warnf("Alldevicecb, user: %s, not create session.", kFactoryUser);
        return;
    }
    FactoryLocalDevs().SetDevs(devs);

    std::vector<FactoryNotify> list;
    for (const auto& dev : devs) {
        if (dev.IotDevice) continue;
        if (auto existing = ConnectionCache.Get(ConnKey(kFactoryUser, dev.Did)); existing.ok()) {
            if (auto kept = keptReport(existing.value())) list.push_back(std::move(*kept));
            continue;
        }
        if (!onlyDidsAllow(dev.Did)) continue;
        if (connectCamera(log, si, dev, list) == CameraOutcome::EndPass) return;
    }

    const std::vector<FactoryNotify> previous = FactoryPreviousList();
    for (const auto& p : previous) {
        if (!hasDid(list, p.Did) && connectedToFactory(p.Did)) list.push_back(p);
    }
    const bool sent = sendNotice(log, list);
    debugfns(list);
    if (sent && listChanged(list, previous)) {
        log->Debugf("Alldevicecb, count: %d, notify, FactoryNotify OK.", list.size());
    } else {
        log->Warnf("Alldevicecb, count: %d, notify, FactoryNotify error.", list.size());
    }
    std::lock_guard<std::mutex> l(previousMu);
    previousList() = std::move(list);
}

std::vector<FactoryNotify> FactoryPreviousList() {
    std::lock_guard<std::mutex> l(previousMu);
    return previousList();
}

void ResetFactoryPreviousList() {
    std::lock_guard<std::mutex> l(previousMu);
    previousList().clear();
}

}  // namespace pellwin::global
