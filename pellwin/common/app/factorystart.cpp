#include "common/app/factorystart.h"

#include <memory>

#include "common/global/conf.h"
#include "common/global/factory.h"
#include "uauser/factorytools.h"

namespace pellwin::app {

void StartFactory() {
    const auto& f = global::PrivateConf.Factory;
    static std::unique_ptr<uauser::FactoryTools> tools =
        uauser::NewFactoryTools(f.SearchIpaddr, static_cast<int32_t>(f.SearchPort), f.TimeoutMs, f.IntervalMs,
                                global::Newdevicecb, global::Alldevicecb);
}

}  // namespace pellwin::app
