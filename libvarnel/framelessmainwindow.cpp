/*
 * Gives a QMainWindow frameless behaviour by delegating to its FramelessWindowCore: the
 * constructor takes the hit driver from it, and the slots write their settings into it. The window
 * itself only watches for its own state changes and announces them.
 */
#include "framelessmainwindow.h"

#include <QEvent>

#include "framelesshitdriver.h"

FramelessMainWindow::FramelessMainWindow(QWidget *parent) : QMainWindow(parent), core(this)
{
    driver = core.makeFrameless();
}

FramelessMainWindow::~FramelessMainWindow()
{
    // The driver goes before core, which as a member is destroyed only after this body ends.
    delete driver;
}

bool FramelessMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::WindowStateChange)
        doWindowStateChange(event);
    return QMainWindow::eventFilter(watched, event);
}

void FramelessMainWindow::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    QMainWindow::showEvent(event);
}

bool FramelessMainWindow::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    Q_UNUSED(result);
    // The message is not consumed, so Qt goes on processing it, and result is left unwritten.
    return false;
}

void FramelessMainWindow::doResizeEvent(QEvent *event)
{
    Q_UNUSED(event);
}

void FramelessMainWindow::doWindowStateChange(QEvent *event)
{
    Q_UNUSED(event);
    // The argument is evaluated before the signal is emitted, so the core has handled the change
    // by the time slots run.
    emit windowStateChange(core.windowStateChanged());
}

void FramelessMainWindow::setPadding(int padding)
{
    core.padding = padding;
}

void FramelessMainWindow::setMoveEnable(bool moveEnable)
{
    core.moveEnable = moveEnable;
}

void FramelessMainWindow::setResizeEnable(bool resizeEnable)
{
    core.resizeEnable = resizeEnable;
}

void FramelessMainWindow::setTitleBar(QWidget *titleBar)
{
    core.setTitleBar(titleBar);
}
