/*
 * Ties a QDialog to its FramelessWindowCore, which supplies the hit driver and receives the
 * settings made through the slots. State changes seen by the event filter go through the core and
 * leave as a signal.
 */
#include "framelessdialog.h"

#include <QEvent>

#include "framelesshitdriver.h"

FramelessDialog::FramelessDialog(QWidget *parent) : QDialog(parent), core(this)
{
    driver = core.makeFrameless();
}

FramelessDialog::~FramelessDialog()
{
    // Done in the destructor body, while core and the QDialog base still exist.
    delete driver;
}

bool FramelessDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::WindowStateChange)
        doWindowStateChange(event);
    return QDialog::eventFilter(watched, event);
}

void FramelessDialog::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    QDialog::showEvent(event);
}

bool FramelessDialog::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    Q_UNUSED(result);
    // False leaves the message to Qt's normal handling.
    return false;
}

void FramelessDialog::doResizeEvent(QEvent *event)
{
    Q_UNUSED(event);
}

void FramelessDialog::doWindowStateChange(QEvent *event)
{
    Q_UNUSED(event);
    // The core processes the change first, as its answer is the signal's argument; slots run after
    // that.
    emit windowStateChange(core.windowStateChanged());
}

void FramelessDialog::setPadding(int padding)
{
    core.padding = padding;
}

void FramelessDialog::setMoveEnable(bool moveEnable)
{
    core.moveEnable = moveEnable;
}

void FramelessDialog::setResizeEnable(bool resizeEnable)
{
    core.resizeEnable = resizeEnable;
}

void FramelessDialog::setTitleBar(QWidget *titleBar)
{
    core.setTitleBar(titleBar);
}
