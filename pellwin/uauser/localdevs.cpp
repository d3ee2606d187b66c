#include "uauser/localdevs.h"

#include <mutex>

namespace pellwin::uauser {

void LocalDevs::SetDevs(std::vector<DeviceInfo> devs) {
    std::unique_lock<std::shared_mutex> l(mu_);
    devs_.swap(devs);
}

Result<DeviceInfo> LocalDevs::GetDevByDid(const std::string& did) const {
    std::shared_lock<std::shared_mutex> l(mu_);
    for (const auto& d : devs_)
        if (d.Did == did) return d;
    return Error::Format("did: %s, not found on the local network", did);
}

std::vector<DeviceInfo> LocalDevs::Devs() const {
    std::shared_lock<std::shared_mutex> l(mu_);
    return devs_;
}

}  // namespace pellwin::uauser
