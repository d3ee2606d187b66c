#pragma once
// The local date and time behind every time text of the library: day
// folders, file stamps, snapshot names and the day test of recordings. Tests
// replace it, since a faked system clock does not mix with the sanitizers.
// Intervals and time-outs never come from here.
#include <QDate>
#include <QDateTime>

#include <functional>
#include <shared_mutex>

#include "meltra_global.h"

namespace MeltraClock {

using Source = std::function<QDateTime()>;

// Local date and time now, from the default runtime's clock.
MELTRA_EXPORT QDateTime now();
MELTRA_EXPORT QDate today();
// Installs a source on the default runtime's clock; an empty one restores
// the system clock.
MELTRA_EXPORT void setSource(Source source);

}  // namespace MeltraClock

// One clock: the installed source, or the system's local time.
class MELTRA_EXPORT MeltraClockSource {
public:
    QDateTime now() const;
    void setSource(MeltraClock::Source source);

private:
    mutable std::shared_mutex mutex_;
    MeltraClock::Source source_;
};

// The default runtime's clock (defined with the runtime).
MELTRA_EXPORT MeltraClockSource& defaultMeltraClock();
