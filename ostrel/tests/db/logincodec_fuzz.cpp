// The login database's JSON decoders on arbitrary bytes: nothing crashes, and
// what each read encodes to a text that reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "db/logincodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QString encoded;

    const LoginOthers others = logincodec::decodeOthers(text);
    if (!logincodec::encode(others, encoded) || !(logincodec::decodeOthers(encoded) == others)) {
        std::abort();
    }

    const PlatformRegion region = logincodec::decodeRegion(text);
    if (!logincodec::encode(region, encoded) || !(logincodec::decodeRegion(encoded) == region)) {
        std::abort();
    }

    // A row written at one instant and read back with the same one.
    constexpr int64_t kWrittenAt = 1709280000;
    QorvLoginReq request;
    QorvLoginRsp reply;
    logincodec::decodeLoginRecord(text, kWrittenAt, request, reply);
    QorvLoginReq requestAgain;
    QorvLoginRsp replyAgain;
    if (!logincodec::encode(request, reply, kWrittenAt, encoded)) {
        std::abort();
    }
    logincodec::decodeLoginRecord(encoded, kWrittenAt, requestAgain, replyAgain);
    if (!(requestAgain == request) || !(replyAgain == reply)) {
        std::abort();
    }
    return 0;
}
