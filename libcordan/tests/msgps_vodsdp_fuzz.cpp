// Drevik playback and download stream descriptions from a camera.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VodSdp s;
    WyvMessageParse::parseVodSdp(msgpsfuzz::text(data), msgpsfuzz::length(size), s);
    return 0;
}
