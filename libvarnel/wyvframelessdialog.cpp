#include "wyvframelessdialog.h"

#include "framelesshitdriver.h"

WyvFramelessDialog::WyvFramelessDialog(QWidget *parent) : QDialog(parent, Qt::WindowFlags()), core(this)
{
    driver = core.makeFrameless();
}

WyvFramelessDialog::~WyvFramelessDialog()
{
    core.releaseTitleBar(this, &WyvFramelessDialog::onTitleBarDestroyed);
    delete driver;
}

void WyvFramelessDialog::setTitleBar(QWidget *titleBar)
{
    core.setTitleBar(this, &WyvFramelessDialog::onTitleBarDestroyed, titleBar);
}

void WyvFramelessDialog::onTitleBarDestroyed()
{
    core.titleBarDestroyed(sender());
}

void WyvFramelessDialog::addIgnoreWidget(QWidget *widget)
{
    core.addIgnoreWidget(widget);
}

void WyvFramelessDialog::setResizeable(bool resizeable)
{
    core.setResizeable(resizeable);
}

bool WyvFramelessDialog::isResizeable() const
{
    return core.resizeable;
}

void WyvFramelessDialog::setResizeableAreaWidth(int width)
{
    core.setResizeableAreaWidth(width);
}

void WyvFramelessDialog::setContentsMargins(const QMargins &margins)
{
    core.setContentsMargins(margins);
}

void WyvFramelessDialog::setContentsMargins(int left, int top, int right, int bottom)
{
    core.setContentsMargins(QMargins(left, top, right, bottom));
}

QMargins WyvFramelessDialog::contentsMargins() const
{
    return core.contentsMargins();
}

QRect WyvFramelessDialog::contentsRect() const
{
    return core.contentsRect();
}

void WyvFramelessDialog::getContentsMargins(int *left, int *top, int *right, int *bottom) const
{
    core.getContentsMargins(left, top, right, bottom);
}

void WyvFramelessDialog::showFullScreen()
{
    core.dropFrames();
    QDialog::showFullScreen();
}

bool WyvFramelessDialog::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    return QDialog::nativeEvent(eventType, message, result);
}
