// Cellular measurements from a camera.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

// Feeds arbitrary bytes to the cellular signal parser and ignores its result; only a crash fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Wyv4GSignal s;
    WyvMessageParse::parse4gSignal(msgpsfuzz::text(data), msgpsfuzz::length(size), s);
    return 0;
}
