// Alarm notices from a camera.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

// Parses arbitrary bytes as an alarm and aborts if the type leaves the range -1 to 3.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WyvIPCAlarm a;
    WyvMessageParse::parseAlarm(msgpsfuzz::text(data), msgpsfuzz::length(size), a);
    if (a.type < -1 || a.type > 3) std::abort();
    return 0;
}
