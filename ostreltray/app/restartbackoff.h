#ifndef RESTARTBACKOFF_H
#define RESTARTBACKOFF_H

// Pauses between restarts of a client that keeps crashing soon after its
// start, so that a crash loop does not spin the machine.

#include <QtGlobal>

struct BackoffBounds
{
    int firstDelayMs = 1000;  // 0: no pause at all
    int maxDelayMs = 30000;
    qint64 resetUptimeMs = 60000;  // a client that ran this long starts the count afresh
};

class RestartBackoff
{
public:
    explicit RestartBackoff(const BackoffBounds &bounds = BackoffBounds());

    // The pause before the next start, given how long the client that just
    // crashed had run: none after a long run, else the first delay, doubled
    // at every further early crash up to the maximum.
    int nextDelayMs(qint64 uptimeMs);

private:
    BackoffBounds m_bounds;
    int m_nextDelayMs;
};

#endif  // RESTARTBACKOFF_H
