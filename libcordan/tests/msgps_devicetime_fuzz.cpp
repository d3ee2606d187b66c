// Device clock replies from a camera.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QDateTime t;
    if (WyvMessageParse::parseDeviceTime(msgpsfuzz::text(data), msgpsfuzz::length(size), t) == 0 && !t.isValid())
        std::abort();  // success always carries a readable date-time
    return 0;
}
