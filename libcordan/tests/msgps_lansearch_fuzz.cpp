// Search answers arrive by broadcast from anyone on the LAN.
#include "core_common/wyvmessageparse.h"
#include "msgpsfuzz.h"

// Parses arbitrary bytes into a fresh search record, then passes its thirteen text arrays to the
// terminator check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WyvDevSrchUserData r;
    WyvMessageParse::parseLanSearchData(msgpsfuzz::text(data), msgpsfuzz::length(size), r);
    // The parser's result is not looked at, so the check applies to refused input as well as to
    // accepted answers.
    msgpsfuzz::requireTerminated(r.deviceModel);
    msgpsfuzz::requireTerminated(r.deviceModel2);
    msgpsfuzz::requireTerminated(r.deviceName);
    msgpsfuzz::requireTerminated(r.softwareVersion);
    msgpsfuzz::requireTerminated(r.mac);
    msgpsfuzz::requireTerminated(r.cloudId);
    msgpsfuzz::requireTerminated(r.serialNo);
    msgpsfuzz::requireTerminated(r.address);
    msgpsfuzz::requireTerminated(r.submask);
    msgpsfuzz::requireTerminated(r.gateway);
    msgpsfuzz::requireTerminated(r.dns);
    msgpsfuzz::requireTerminated(r.p2pPid);
    msgpsfuzz::requireTerminated(r.p2pQrCode);
    return 0;
}
