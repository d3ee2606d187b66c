// Storage information from a camera.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

// Parses arbitrary bytes as storage information and aborts on a nonzero result, so even malformed
// input must give 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WyvStorageDisk d;
    if (WyvMessageParse::parseStorageDisk(msgpsfuzz::text(data), msgpsfuzz::length(size), d) != 0) std::abort();
    return 0;
}
