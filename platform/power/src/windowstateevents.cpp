#include "ostrel/power/windowstateevents.h"

#include <QEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

WindowStateEvents::WindowStateEvents(QWidget *window) : QObject(window)
{
    window->installEventFilter(this);
}

bool WindowStateEvents::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && watched == parent()) {
        const bool was = static_cast<QWindowStateChangeEvent *>(event)->oldState().testFlag(Qt::WindowMinimized);
        const bool now = static_cast<QWidget *>(watched)->windowState().testFlag(Qt::WindowMinimized);
        // The widget and its native window can both report one change; only
        // a change of the minimised bit counts, so it is told once.
        if (now && !was) {
            emit minimized();
        } else if (was && !now) {
            emit restored();
        }
    }
    return QObject::eventFilter(watched, event);
}
