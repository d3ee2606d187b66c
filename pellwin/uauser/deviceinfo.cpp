#include "uauser/deviceinfo.h"

#include <algorithm>

namespace pellwin::uauser {

bool DeviceInfo::SupportsCmd(int32_t cmdId) const {
    for (const auto& c : SkillCmds)
        if (std::find(c.cmds.begin(), c.cmds.end(), cmdId) != c.cmds.end()) return true;
    return false;
}

int64_t SdkVerNumber(const std::string& sdkVer) {
    std::string digits;
    for (char ch : sdkVer.substr(0, sdkVer.find('_'))) {
        if (ch == '.') continue;
        if (ch < '0' || ch > '9') return 0;
        digits.push_back(ch);
    }
    // Eighteen digits always fit; a longer text is no version of a kit.
    if (digits.empty() || digits.size() > 18) return 0;
    return std::stoll(digits);
}

}  // namespace pellwin::uauser
