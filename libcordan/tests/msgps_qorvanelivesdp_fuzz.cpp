// Cloud live stream descriptions relayed by the agent.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WyvVideoEncPara v;
    WyvAudioEncPara a;
    int channel = 0, stream = 0;
    WyvMessageParse::parseQorvaneLiveSdp(msgpsfuzz::text(data), msgpsfuzz::length(size), v, a, channel, stream);
    return 0;
}
