#include "wyvframelesswindow.h"

#include "framelesshitdriver.h"

WyvFramelessWindow::WyvFramelessWindow(QWidget *parent) : QMainWindow(parent, Qt::WindowFlags()), core(this)
{
    driver = core.makeFrameless();
    setResizeable(true);
}

WyvFramelessWindow::~WyvFramelessWindow()
{
    core.releaseTitleBar(this, &WyvFramelessWindow::onTitleBarDestroyed);
    delete driver;
}

void WyvFramelessWindow::setTitleBar(QWidget *titleBar)
{
    core.setTitleBar(this, &WyvFramelessWindow::onTitleBarDestroyed, titleBar);
}

void WyvFramelessWindow::onTitleBarDestroyed()
{
    core.titleBarDestroyed(sender());
}

void WyvFramelessWindow::addIgnoreWidget(QWidget *widget)
{
    core.addIgnoreWidget(widget);
}

void WyvFramelessWindow::setResizeable(bool resizeable)
{
    core.setResizeable(resizeable);
}

bool WyvFramelessWindow::isResizeable() const
{
    return core.resizeable;
}

void WyvFramelessWindow::setResizeableAreaWidth(int width)
{
    core.setResizeableAreaWidth(width);
}

void WyvFramelessWindow::setContentsMargins(const QMargins &margins)
{
    core.setContentsMargins(margins);
}

void WyvFramelessWindow::setContentsMargins(int left, int top, int right, int bottom)
{
    core.setContentsMargins(QMargins(left, top, right, bottom));
}

QMargins WyvFramelessWindow::contentsMargins() const
{
    return core.contentsMargins();
}

QRect WyvFramelessWindow::contentsRect() const
{
    return core.contentsRect();
}

void WyvFramelessWindow::getContentsMargins(int *left, int *top, int *right, int *bottom) const
{
    core.getContentsMargins(left, top, right, bottom);
}

void WyvFramelessWindow::showFullScreen()
{
    core.dropFrames();
    QMainWindow::showFullScreen();
}

bool WyvFramelessWindow::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    return QMainWindow::nativeEvent(eventType, message, result);
}
