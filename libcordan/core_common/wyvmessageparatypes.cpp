#include "core_common/wyvmessagepara.h"

#include <mutex>

void registerMessageParaMetaTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<WyvNetPara>("WyvNetPara");
        qRegisterMetaType<VodQueryMonth>("VodQueryMonth");
        qRegisterMetaType<VodQueryDay>("VodQueryDay");
    });
}
