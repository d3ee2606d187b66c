#include "liveengine/hub/hooks.h"

#include <exception>


namespace pellwin::liveengine::hub {

void CallHook(const Log& log, const char* name, const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        log.Warnf("liveengine, hook %s failed: %s.", name, e.what());
    } catch (...) {
        log.Warnf("liveengine, hook %s failed: %s.", name, "unknown exception");
    }
}

}  // namespace pellwin::liveengine::hub
