#include "common/app/factorystart.h"

#include <memory>

#include "logic/factorystart.h"

namespace pellwin::app {

void StartFactory() {
    // Kept for the process's life: the search's passes run until exit.
    static std::unique_ptr<uauser::FactoryTools> tools = logic::StartFactoryTools();
}

}  // namespace pellwin::app
