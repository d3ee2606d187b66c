// Tolvan live stream descriptions from a camera.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WyvVideoEncPara v;
    WyvAudioEncPara a;
    int index = -1;
    WyvMessageParse::parseCodecInfo(msgpsfuzz::text(data), msgpsfuzz::length(size), v, a, index);
    // The index becomes a slot index: only the two-digit forms set it.
    if (index < -1 || index > 9 * 2 + 9 - 1) std::abort();
    return 0;
}
