#ifndef FRAMELESSHITDRIVER_H
#define FRAMELESSHITDRIVER_H

// Feeds a frameless window's hit-test rule from Qt's mouse events, in place of
// the window system asking the window where a point lies. Sits on the
// window's native QWindow, which receives the mouse events of the window and
// of all its child widgets before they are dispatched:
// - a left press on an edge code starts a system resize at those edges, a
//   press on the caption a system move (both consumed); anything else passes;
// - hovering shows the matching resize cursor.
// Internal to the toolkit.
#include <functional>

#include <QCursor>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

class FramelessHitDriver : public QObject
{
    Q_OBJECT

public:
    // hitTest answers a hit-test code for a global position (logical pixels).
    using HitTest = std::function<int(const QPoint &globalPos)>;

    FramelessHitDriver(QWidget *window, HitTest hitTest);
    ~FramelessHitDriver() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The native window is made, and may be made again, when the widget is
    // shown: follow it.
    void attach();
    void showCursorFor(int code);
    void restoreCursor();

    QWidget *window;
    QPointer<QWindow> handle;
    HitTest hitTest;
    bool cursorSet = false;
    bool ownerHadCursor = false;
    QCursor ownerCursor;
};

#endif  // FRAMELESSHITDRIVER_H
