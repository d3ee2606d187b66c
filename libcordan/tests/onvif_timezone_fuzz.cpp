// ctest-labels: tsan
// Any text as a camera's time zone: read as a POSIX zone or refused, at any
// moment, without touching memory outside or looping.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "onvif/onviftimezone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first eight bytes pick the moment, the rest is the zone text.
    qint64 seconds = 0;
    if (size >= sizeof seconds) {
        std::memcpy(&seconds, data, sizeof seconds);
        data += sizeof seconds;
        size -= sizeof seconds;
    }
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds % (400LL * 366 * 86400), Qt::UTC);
    const QString zone = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    int offset = 0;
    OnvifTimeZone::utcOffset(zone, at, &offset);
    return 0;
}
