#include "logic/factorystart.h"

#include "common/global/conf.h"
#include "common/global/factory.h"
#include "logic/factoryflv.h"
#include "logs/qelog.h"

namespace pellwin::logic {

std::unique_ptr<uauser::FactoryTools> StartFactoryTools() {
    const global::FactoryConfig& f = global::PrivateConf.Factory;
    if (!f.Enable) return nullptr;
    global::SetFactoryFlvStart(FactoryGetFlvJson);
    logs::DefaultLog()->Infof("StartFactoryTools, search: %s:%d, timeout_ms: %d, interval_ms: %d, flv_disable: %v.",
                              f.SearchIpaddr, f.SearchPort, f.TimeoutMs, f.IntervalMs, f.FlvDisable);
    // A port beyond 16 bits would wrap into another one; 0 is refused by
    // every pass with its warning.
    const int32_t port = f.SearchPort > 0 && f.SearchPort <= 65535 ? static_cast<int32_t>(f.SearchPort) : 0;
    return uauser::NewFactoryTools(f.SearchIpaddr, port, f.TimeoutMs, f.IntervalMs, global::Newdevicecb,
                                   global::Alldevicecb);
}

}  // namespace pellwin::logic
