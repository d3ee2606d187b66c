#include "logic/localdevices.h"

namespace pellwin::logic {

uauser::LocalDevs& LocalDevices() {
    static uauser::LocalDevs devs;
    return devs;
}

}  // namespace pellwin::logic
