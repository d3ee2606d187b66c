#include "dayaxis.h"

#include <algorithm>
#include <cmath>

#include <QTime>

namespace DayAxis {

std::optional<QCPRange> guardedRange(const QCPRange &newRange, const QCPRange &oldRange)
{
    const double upper = std::min(newRange.upper, kDaySeconds);
    const double lower = std::max(newRange.lower, 0.0);
    if (upper - lower > kMinimumSpan)
        return QCPRange(lower, upper);
    if (QCPRange::validRange(oldRange))
        return oldRange;
    return std::nullopt;
}

QString timeOfDayText(double seconds)
{
    if (!std::isfinite(seconds))
        return QString();
    double second = std::fmod(std::trunc(seconds), kDaySeconds);
    if (second < 0)
        second += kDaySeconds;
    return QTime(0, 0).addSecs(static_cast<int>(second)).toString(QStringLiteral("hh:mm:ss"));
}

}  // namespace DayAxis
