#pragma once
// Cameras state their zone as a POSIX TZ text ("CST-8", "EST5EDT,M3.2.0,
// M11.1.0", "<+0330>-3:30"). This reads such a text and gives the offset of
// the camera's local time from UTC at a moment, daylight saving included.
#include <QDateTime>
#include <QString>

#include "core_base/cordan_global.h"

namespace OnvifTimeZone {

// Seconds to add to `utc` for the zone's local time; false (nothing set)
// when `zone` is not a POSIX TZ text. POSIX counts offsets west of
// Greenwich as positive, so "CST-8" gives +8 hours.
CORDAN_EXPORT bool utcOffset(const QString& zone, const QDateTime& utc, int* seconds);

}  // namespace OnvifTimeZone
