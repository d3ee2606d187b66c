#ifndef TIMESCHEDULE_TESTING_H
#define TIMESCHEDULE_TESTING_H

// What the schedule grid tests share: pointer positions by minute, mouse
// moves sent to a row, the open span editor, and spans in gtest output.

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "ui/frmrecordschedule/scheduleedit.h"
#include "ui/frmrecordschedule/timeschedule.h"

inline std::ostream &operator<<(std::ostream &out, const RecordTimeSpan &span)
{
    return out << '{' << span.Begin << ", " << span.End << '}';
}

namespace scheduletest {

// The first pixel column whose minute is `minute`; -1 when the row's
// width reaches no such minute.
inline int xFor(int width, int minute)
{
    const timeschedule::Geometry geometry(width);
    for (int x = geometry.left(); x <= geometry.right(); ++x) {
        if (geometry.minuteAt(x) == minute) {
            return x;
        }
    }
    return -1;
}

// A move with the left button held or without buttons, as the window
// system would deliver it.
inline void moveTo(QWidget *widget, int x, bool pressed)
{
    const QPoint pos(x, widget->height() / 2);
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton,
                     pressed ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Runs `act` on the span editor once it is the open modal window; the
// caller then starts what opens it. Stops looking once it has acted.
class EditorDriver : public QObject
{
public:
    explicit EditorDriver(std::function<void(ScheduleEdit *)> act) : act(std::move(act))
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *editor = qobject_cast<ScheduleEdit *>(QApplication::activeModalWidget());
            if (editor && editor->isVisible()) {
                timer.stop();
                ++opened;
                this->act(editor);
            }
        });
        timer.start(5);
    }

    int opened = 0;

private:
    std::function<void(ScheduleEdit *)> act;
    QTimer timer;
};

}  // namespace scheduletest

#endif  // TIMESCHEDULE_TESTING_H
