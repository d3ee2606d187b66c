#pragma once
// Holds back a log line that repeats: under back-pressure a full queue
// refuses every packet, and one line per packet buries the log. The first
// line goes out; the repeats within the interval after it are only counted,
// and the next line after the interval goes out with that count.
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

#include "meltra_global.h"

class MELTRA_EXPORT RepeatedLineLimit {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;

    explicit RepeatedLineLimit(int intervalMs = 10000, Clock clock = steadyMs());

    // Whether the line goes out now; when it does, `suffix` is empty or
    // " (N more in the last S s)" for the lines held back before it.
    bool pass(QString& suffix);

    static Clock steadyMs();

private:
    const int intervalMs_;
    const Clock clock_;
    std::mutex mutex_;
    bool any_ = false;
    int64_t lastMs_ = 0;
    int held_ = 0;
};
