#include "ipcevent.h"

#include "core_base/devicerecords.h"
#include "core_common/wyvmessagepara.h"
#include "helper/sharedinstance.h"

IPCEvent *IPCEvent::Instance()
{
    static const bool registered = [] {
        qRegisterMetaType<DaemonCommand>("DaemonCommand");
        qRegisterMetaType<SetupCommand>("SetupCommand");
        registerDeviceRecordMetaTypes();
        registerMessageParaMetaTypes();
        return true;
    }();
    (void)registered;
    return varnel::SharedInstance<IPCEvent>::get();
}
