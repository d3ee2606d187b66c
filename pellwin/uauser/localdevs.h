// The devices the last factory pass found on the LAN, where the LAN dial
// looks a device up. One writer (the factory pass), many readers (request
// tasks).
#pragma once

#include <shared_mutex>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "uauser/deviceinfo.h"

namespace pellwin::uauser {

class LocalDevs {
public:
    // Replaces the whole list.
    void SetDevs(std::vector<DeviceInfo> devs);
    Result<DeviceInfo> GetDevByDid(const std::string& did) const;
    std::vector<DeviceInfo> Devs() const;

private:
    mutable std::shared_mutex mu_;
    std::vector<DeviceInfo> devs_;
};

}  // namespace pellwin::uauser
