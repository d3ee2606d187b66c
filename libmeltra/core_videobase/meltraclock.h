#pragma once
// The local date and time behind every time text of the library: day
// folders, file stamps, snapshot names and the day test of recordings. Tests
// replace it, since a faked system clock does not mix with the sanitizers.
// Intervals and time-outs never come from here.
#include <QDate>
#include <QDateTime>

#include <functional>

#include "meltra_global.h"

namespace MeltraClock {

using Source = std::function<QDateTime()>;

// Local date and time now, from the installed source or the system.
MELTRA_EXPORT QDateTime now();
MELTRA_EXPORT QDate today();
// Installs a source for the whole process; an empty one restores the system clock.
MELTRA_EXPORT void setSource(Source source);

}  // namespace MeltraClock
