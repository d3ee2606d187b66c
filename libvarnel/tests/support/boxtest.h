#ifndef BOXTEST_H
#define BOXTEST_H

// Support for the tests of the message, splash and tip boxes: named parts of a
// box, its count-down timer ticks, and waiting with an event loop running.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

#include "testsupport/wait_qt.h"

namespace boxtest {

// The named child of the given type; fails the test when it is missing.
template <typename T>
T *part(const QWidget *box, const char *name)
{
    T *child = box->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << "no part " << name;
    return child;
}

// Runs the event loop for ms: only for a span in which something must not
// happen. A test waiting for something waits on its state instead.
inline void spin(int ms)
{
    ostrel::testsupport::waitUntilPumping([] { return false; }, ms);
}

// Delivers every event posted before the call: a marker posted at the lowest
// priority comes after all of them (deferred repaints are posted low too).
inline bool servePosted()
{
    class Marker : public QObject
    {
    public:
        bool delivered = false;

    protected:
        bool event(QEvent *event) override
        {
            if (event->type() != QEvent::User) {
                return QObject::event(event);
            }
            delivered = true;
            return true;
        }
    };
    Marker marker;
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
    return ostrel::testsupport::waitUntilPumping([&] { return marker.delivered; });
}

// Counts the ticks of the box's own 1000 ms count-down timer. Connected after
// the box's own slot, so a count is seen after the box handled that tick.
class TickCounter
{
public:
    explicit TickCounter(QWidget *box)
    {
        for (QTimer *timer : box->findChildren<QTimer *>()) {
            if (timer->interval() == 1000) {
                connection = QObject::connect(timer, &QTimer::timeout, [this] { ++ticks; });
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << "the box has no 1000 ms timer";
    }
    ~TickCounter() { QObject::disconnect(connection); }

    int count() const { return ticks; }
    // Waits for the next tick (a little over one period at most).
    bool next()
    {
        const int target = ticks + 1;
        return ostrel::testsupport::waitUntilPumping([&] { return ticks >= target; }, 2500);
    }

private:
    bool found = false;
    int ticks = 0;
    QMetaObject::Connection connection;
};

}  // namespace boxtest

#endif  // BOXTEST_H
