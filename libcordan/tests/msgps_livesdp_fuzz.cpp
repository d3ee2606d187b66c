// Drevik live stream descriptions from a camera.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WyvVideoEncPara v;
    WyvAudioEncPara a;
    WyvMessageParse::parseLiveSdp(msgpsfuzz::text(data), msgpsfuzz::length(size), v, a);
    return 0;
}
