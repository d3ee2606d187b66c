// Cloud playback stream descriptions relayed by the agent.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VodSdp s;
    int stream = 0;
    WyvMessageParse::parseQorvaneVodSdp(msgpsfuzz::text(data), msgpsfuzz::length(size), s, stream);
    return 0;
}
