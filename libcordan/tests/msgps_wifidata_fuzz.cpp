// Wi-Fi measurements from a camera.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

// Feeds arbitrary bytes to the Wi-Fi parser and ignores its result; only a crash fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WyvWifiData w;
    WyvMessageParse::parseWifiData(msgpsfuzz::text(data), msgpsfuzz::length(size), w);
    return 0;
}
