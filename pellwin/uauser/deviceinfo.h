// A camera found on the LAN, as its discovery answer described it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/common.pb.h"

namespace pellwin::uauser {

// The commands a device supports for one class code.
struct CmdInfo {
    std::string class_code;
    std::vector<int32_t> cmds;
};

struct DeviceInfo {
    std::string Did;
    std::string Ipaddr;  // where the answer came from, never what the camera claims
    std::string Netmask;
    int32_t LisPort = 0;
    std::string SdkVer;
    uint32_t Mode = 0;
    std::string Lsign;
    std::string Skill;  // the capability description as text
    std::vector<CmdInfo> SkillCmds;
    bool IotDevice = false;
    // Only for the packed capability form: the merged record, its wire form
    // and its plain JSON form (the same text as Skill).
    std::shared_ptr<const ::common::SkillConf> SkillConfRec;
    std::string SkillConfWire;
    std::string SkillConfJson;

    bool SupportsCmd(int32_t cmdId) const;
};

// The number a software-kit version text stands for: the part before the
// first "_" with every "." removed, read as decimal; 0 when that is no number.
int64_t SdkVerNumber(const std::string& sdkVer);

}  // namespace pellwin::uauser
