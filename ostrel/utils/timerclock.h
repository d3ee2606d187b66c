#ifndef TIMERCLOCK_H
#define TIMERCLOCK_H

// The clock a worker's timers run on. The system clock's timers are QTimers;
// a test's clock moves only when the test moves it, so that shots due after
// seconds can be driven and counted without waiting for them.

#include <QObject>

// A timer made by a clock: started, stopped and firing in the thread of the
// object, like a QTimer.
class ClockTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual bool isSingleShot() const = 0;
    // (Re)starts: the next shot falls one interval from now.
    virtual void start() = 0;
    void start(int ms)
    {
        setInterval(ms);
        start();
    }
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

class TimerClock
{
public:
    virtual ~TimerClock() = default;

    // A new timer without parent in the calling thread; the caller owns it.
    virtual ClockTimer *makeTimer() = 0;

    // The clock of the running program: QTimers.
    static TimerClock *system();
};

#endif  // TIMERCLOCK_H
