// Factory mode: what every pass of the factory LAN search does. New cameras
// are logged; all of them are connected under the factory session and
// reported to its WebSocket as one "FactoryNotify" notice.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "common/global/sessioninfo.h"
#include "uauser/deviceinfo.h"

namespace pellwin::global {

// One camera's report, kept in its connection's attributes while that lives.
struct FactoryNotify {
    std::string Did;
    std::optional<std::string> Flv;  // the live-stream reply in the API form; none: null
    std::string Skill;
    std::string SdkVer;
    std::vector<uauser::CmdInfo> SkillCmds;
    std::string Ipaddr;
    std::string RomVer;
    std::string HwVer;
};

// The report's JSON object, keys in the order above, every key written.
void AppendFactoryNotifyJson(std::string& out, const FactoryNotify& n);
// The list as a JSON array.
std::string FactoryNotifyListJson(const std::vector<FactoryNotify>& list);

// Starts a camera's live stream for the factory session at the given
// quality; its reply in the API form.
using FactoryFlvStart =
    std::function<Result<std::string>(const SessionInfoPtr& session, const std::string& did, int32_t qos)>;
// Set once at start-up, before the factory search starts.
void SetFactoryFlvStart(FactoryFlvStart start);

// The cameras the pass found that the previous pass had not.
void Newdevicecb(const std::vector<uauser::DeviceInfo>& devs);
// All cameras of the pass. Runs on the search task only, one pass at a time.
void Alldevicecb(const std::vector<uauser::DeviceInfo>& devs);
void debugfns(const std::vector<FactoryNotify>& list);

// The reports sent by the last pass that got that far.
std::vector<FactoryNotify> FactoryPreviousList();
// Forgets them, for a fresh start.
void ResetFactoryPreviousList();

}  // namespace pellwin::global
