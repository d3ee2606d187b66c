#ifndef WINDOWSTATEREPORTS_H
#define WINDOWSTATEREPORTS_H

// Counts the window system's reports of a window's state: each state change
// a program asks for comes back later as a spontaneous state-change event on
// the native window (the offscreen platform reports every one). A report
// that comes after the program has asked for the next state replays the old
// one on the widget, so a test that changes states step by step waits for
// the reports of its requests before the next step.

#include <QEvent>
#include <QObject>
#include <QWindow>

#include <functional>

#include "testsupport/wait_qt.h"

namespace testgui {

class WindowStateReports : public QObject
{
public:
    explicit WindowStateReports(QWindow *window) { window->installEventFilter(this); }
    int count() const { return reports; }

    // Makes one state request, then waits for its report and for `done`.
    bool step(const std::function<void()> &request, const std::function<bool()> &done)
    {
        const int before = reports;
        request();
        return ostrel::testsupport::waitUntilPumping([&] { return reports > before && done(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
            ++reports;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int reports = 0;
};

}  // namespace testgui

#endif  // WINDOWSTATEREPORTS_H
