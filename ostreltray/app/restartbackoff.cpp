#include "restartbackoff.h"

#include <algorithm>

RestartBackoff::RestartBackoff(const BackoffBounds &bounds)
    : m_bounds(bounds), m_nextDelayMs(std::max(0, bounds.firstDelayMs))
{
}

int RestartBackoff::nextDelayMs(qint64 uptimeMs)
{
    const int first = std::max(0, m_bounds.firstDelayMs);
    const int max = std::max(first, m_bounds.maxDelayMs);
    if (uptimeMs >= m_bounds.resetUptimeMs) {
        m_nextDelayMs = first;
        return 0;
    }
    const int delay = std::min(m_nextDelayMs, max);
    // Doubling in 64 bits, so a large maximum cannot overflow.
    m_nextDelayMs = static_cast<int>(std::min<qint64>(max, qint64(delay) * 2));
    return delay;
}
