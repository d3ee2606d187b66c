#pragma once
// Points in time as the agent's history commands carry them: a 64-bit
// number whose decimal digits read "yyyyMMddhhmmsszzz" in local time
// (20240102030405006 is 2 January 2024, 03:04:05.006).
#include <QDateTime>
#include <QVariant>

#include "core_base/cordan_global.h"

namespace QorvHistoryTime {

// The number of a date-time as given (read as local time); 0 when invalid.
CORDAN_EXPORT qint64 toNumber(const QDateTime& time);

// Whole seconds since 1970 of a 17-digit number (a JSON number or its digits
// as text), rounded down, so that instants before 1970 keep their second;
// false for anything that is not 17 digits of a valid local time in the
// years 1000 to 9999, the ones toNumber() writes back as 17 digits.
CORDAN_EXPORT bool toSeconds(const QVariant& value, qint64& seconds);

}  // namespace QorvHistoryTime
