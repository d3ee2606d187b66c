#pragma once
// Sets the library's clock (MeltraClock) for the lifetime of the object; the
// time stands still until the test moves it.
#include <QDateTime>

#include <mutex>

namespace meltra_test {

class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& start);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

    void set(const QDateTime& time);
    QDateTime now() const;

private:
    mutable std::mutex mutex_;
    QDateTime time_;
};

}  // namespace meltra_test
