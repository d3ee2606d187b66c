#include "timerclock.h"

#include <QTimer>

namespace {

class SystemTimer : public ClockTimer
{
public:
    SystemTimer()
    {
        connect(&timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void setInterval(int ms) override { timer.setInterval(ms); }
    int interval() const override { return timer.interval(); }
    void setSingleShot(bool singleShot) override { timer.setSingleShot(singleShot); }
    bool isSingleShot() const override { return timer.isSingleShot(); }
    void start() override { timer.start(); }
    void stop() override { timer.stop(); }
    bool isActive() const override { return timer.isActive(); }

private:
    QTimer timer{this};
};

class SystemClock : public TimerClock
{
public:
    ClockTimer *makeTimer() override { return new SystemTimer; }
};

}  // namespace

TimerClock *TimerClock::system()
{
    static SystemClock clock;
    return &clock;
}
