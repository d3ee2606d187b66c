// ctest-labels: tsan
// Any bytes as a WWW-Authenticate header: read and answered without
// touching memory outside; the answer always has its fixed frame.
#include <cstddef>
#include <cstdint>

#include "onvif/onvifdigest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray header(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const OnvifDigestChallenge c = OnvifDigest::parseChallenge(header);
    const QByteArray value = OnvifDigest::authorization(c, QStringLiteral("admin"), QStringLiteral("secret"),
                                                        QStringLiteral("/onvif/device_service"),
                                                        QStringLiteral("0123456789abcdefghijABCDEFGHIJ01"));
    if (!value.startsWith("Digest  ,username=\"admin\",realm=\"")) __builtin_trap();
    return 0;
}
