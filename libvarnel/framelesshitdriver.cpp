/*
 * Turns mouse events on a widget's native window into system moves, system resizes and cursor
 * changes. One filter sits on the widget, only to notice when its native window appears or is
 * replaced; a second sits on that native window and does the work. Each press or hover asks the
 * hitTest callback afresh, so no earlier answer is reused.
 */
#include "framelesshitdriver.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "framelesshittest.h"
#include "windowmoveseam.h"

FramelessHitDriver::FramelessHitDriver(QWidget *window, HitTest hitTest)
    : QObject(window), window(window), hitTest(std::move(hitTest))
{
    window->installEventFilter(this);
    // The native window may already exist, in which case no Show event needs to be awaited; if it
    // does not, handle stays null until one arrives.
    attach();
}

FramelessHitDriver::~FramelessHitDriver()
{
    if (handle)
        handle->removeEventFilter(this);
}

void FramelessHitDriver::attach()
{
    QWindow *current = window->windowHandle();
    if (current == handle)
        return;
    // Unhook the old native window first, or it would go on feeding events here. The QPointer is
    // already null if that window was destroyed.
    if (handle)
        handle->removeEventFilter(this);
    handle = current;
    if (handle)
        handle->installEventFilter(this);
}

bool FramelessHitDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            attach();
        return false;
    }
    if (!handle || watched != handle)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const int code = hitTest(mouse->globalPos());
        if (framelesshit::isEdge(code)) {
            WindowMoveSeam::current()->startSystemResize(handle, framelesshit::edgesOf(code));
            return true;
        }
        if (code == framelesshit::HTCAPTION) {
            WindowMoveSeam::current()->startSystemMove(handle);
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // With a button held the cursor is left alone, so a drag begun inside a child widget does
        // not flicker when it crosses the band.
        if (mouse->buttons() == Qt::NoButton)
            showCursorFor(hitTest(mouse->globalPos()));
        return false;
    }
    case QEvent::Leave:
        // The pointer can leave straight from the band, with no further move to reset the cursor.
        restoreCursor();
        return false;
    default:
        return false;
    }
}

void FramelessHitDriver::showCursorFor(int code)
{
    Qt::CursorShape shape;
    switch (code) {
    case framelesshit::HTLEFT:
    case framelesshit::HTRIGHT:
        shape = Qt::SizeHorCursor;
        break;
    case framelesshit::HTTOP:
    case framelesshit::HTBOTTOM:
        shape = Qt::SizeVerCursor;
        break;
    case framelesshit::HTTOPLEFT:
    case framelesshit::HTBOTTOMRIGHT:
        shape = Qt::SizeFDiagCursor;
        break;
    case framelesshit::HTTOPRIGHT:
    case framelesshit::HTBOTTOMLEFT:
        shape = Qt::SizeBDiagCursor;
        break;
    default:
        restoreCursor();
        return;
    }
    // Save only on the first change: going from the left edge to a corner calls this twice, and a
    // second save would record the resize cursor as the owner's.
    if (!cursorSet) {
        // Whatever cursor the owner gave the window comes back afterwards.
        ownerHadCursor = window->testAttribute(Qt::WA_SetCursor);
        ownerCursor = window->cursor();
        cursorSet = true;
    }
    window->setCursor(shape);
}

void FramelessHitDriver::restoreCursor()
{
    if (!cursorSet)
        return;
    cursorSet = false;
    // Unsetting, rather than setting the saved shape, lets the widget inherit its cursor again.
    if (ownerHadCursor)
        window->setCursor(ownerCursor);
    else
        window->unsetCursor();
}
