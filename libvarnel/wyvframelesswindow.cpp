#include "wyvframelesswindow.h"

#include "framelesshitdriver.h"

WyvFramelessWindow::WyvFramelessWindow(QWidget *parent) : QMainWindow(parent, Qt::WindowFlags()), core(this)
{
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    driver = new FramelessHitDriver(this, [this](const QPoint &globalPos) { return core.hitTest(globalPos); });
    setResizeable(true);
}

WyvFramelessWindow::~WyvFramelessWindow()
{
    // The title bar, a child, goes after this part of the window: it must
    // not call back into it.
    if (core.titleBar)
        disconnect(core.titleBar, &QObject::destroyed, this, &WyvFramelessWindow::onTitleBarDestroyed);
    delete driver;
}

void WyvFramelessWindow::setTitleBar(QWidget *titleBar)
{
    if (core.titleBar && core.titleBar != titleBar)
        disconnect(core.titleBar, &QObject::destroyed, this, &WyvFramelessWindow::onTitleBarDestroyed);
    core.titleBar = titleBar;
    if (titleBar)
        connect(titleBar, &QObject::destroyed, this, &WyvFramelessWindow::onTitleBarDestroyed, Qt::UniqueConnection);
}

void WyvFramelessWindow::onTitleBarDestroyed()
{
    if (sender() == core.titleBar)
        core.titleBar = nullptr;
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
