// Month query replies from a camera.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VodQueryMonthResult r;
    WyvMessageParse::parseVodQueryMonthResult(msgpsfuzz::text(data), msgpsfuzz::length(size), r);
    return 0;
}
