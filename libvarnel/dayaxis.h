#ifndef DAYAXIS_H
#define DAYAXIS_H

// Rules shared by the one-day timelines: the x axis shows the seconds of one
// day and may be panned and zoomed only inside it.
#include <optional>

#include <QString>

#include <qcustomplot.h>

namespace DayAxis {

constexpr double kDaySeconds = 86400.0;
// Narrower views than this are refused: the tick labels would repeat.
constexpr double kMinimumSpan = 30.0;

// The range to put on the axis after it changed from `oldRange` to `newRange`,
// or nothing when the axis must stay as it is.
std::optional<QCPRange> guardedRange(const QCPRange &newRange, const QCPRange &oldRange);

// "hh:mm:ss" of a position in seconds, truncated to whole seconds and wrapped
// onto the clock so that positions past midnight (or before it) still read as
// a time of day. Empty for a position that is not a finite number.
QString timeOfDayText(double seconds);

}  // namespace DayAxis

#endif  // DAYAXIS_H
