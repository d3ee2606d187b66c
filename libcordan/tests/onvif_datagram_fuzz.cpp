// ctest-labels: tsan
// Any bytes as a datagram on the searcher's port, from a fixed sender, in a
// pass whose probe had the identifier "uuid:fuzz": a device comes out only
// for a probe match naming that sender.
#include <cstddef>
#include <cstdint>

#include <QUrl>

#include "onvif/onvifsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QSet<QString> ids = {QStringLiteral("uuid:fuzz")};
    OnvifDeviceInfo info;
    if (OnvifSearch::readProbeMatch(bytes, QStringLiteral("10.0.0.7"), ids, info)) {
        if (QUrl(info.onvifAddr).host() != QLatin1String("10.0.0.7") || info.ip != QLatin1String("10.0.0.7"))
            __builtin_trap();
    }
    return 0;
}
