#ifndef FRAMELESSWINDOWCORE_H
#define FRAMELESSWINDOWCORE_H

// What FramelessDialog and FramelessMainWindow share: their fields, the
// window-state rule and the hit test of their frame. Internal to the toolkit.
#include <QWidget>

class FramelessHitDriver;

class FramelessWindowCore
{
public:
    explicit FramelessWindowCore(QWidget *window);

    // The construction both windows share: translucent background, the saved
    // flags plus the frameless hint, the window filtering its own events.
    // Returns the driver of the hit test, which the window owns.
    FramelessHitDriver *makeFrameless();
    // Stores the caption widget; the window filters its events.
    void setTitleBar(QWidget *titleBar);

    // Moving and resizing are off in any window state but the normal one;
    // returns whether the window counts as maximised.
    bool windowStateChanged();
    // Hit-test code for a global position in logical pixels.
    int hitTest(const QPoint &globalPos) const;

    int padding = 8;
    bool moveEnable = true;
    bool resizeEnable = true;
    QWidget *titleBar = nullptr;
    Qt::WindowFlags flags;

private:
    QWidget *window;
};

#endif  // FRAMELESSWINDOWCORE_H
