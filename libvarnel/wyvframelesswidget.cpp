#include "wyvframelesswidget.h"

#include "framelesshitdriver.h"

WyvFramelessWidget::WyvFramelessWidget(QWidget *parent) : QWidget(parent, Qt::WindowFlags()), core(this)
{
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    driver = new FramelessHitDriver(this, [this](const QPoint &globalPos) { return core.hitTest(globalPos); });
    setResizeable(true);
}

WyvFramelessWidget::~WyvFramelessWidget()
{
    // The title bar, a child, goes after this part of the window: it must
    // not call back into it.
    if (core.titleBar)
        disconnect(core.titleBar, &QObject::destroyed, this, &WyvFramelessWidget::onTitleBarDestroyed);
    delete driver;
}

void WyvFramelessWidget::setTitleBar(QWidget *titleBar)
{
    if (core.titleBar && core.titleBar != titleBar)
        disconnect(core.titleBar, &QObject::destroyed, this, &WyvFramelessWidget::onTitleBarDestroyed);
    core.titleBar = titleBar;
    if (titleBar)
        connect(titleBar, &QObject::destroyed, this, &WyvFramelessWidget::onTitleBarDestroyed, Qt::UniqueConnection);
}

void WyvFramelessWidget::onTitleBarDestroyed()
{
    if (sender() == core.titleBar)
        core.titleBar = nullptr;
}

void WyvFramelessWidget::addIgnoreWidget(QWidget *widget)
{
    core.addIgnoreWidget(widget);
}

void WyvFramelessWidget::setResizeable(bool resizeable)
{
    core.setResizeable(resizeable);
}

bool WyvFramelessWidget::isResizeable() const
{
    return core.resizeable;
}

void WyvFramelessWidget::setResizeableAreaWidth(int width)
{
    core.setResizeableAreaWidth(width);
}

void WyvFramelessWidget::setContentsMargins(const QMargins &margins)
{
    core.setContentsMargins(margins);
}

void WyvFramelessWidget::setContentsMargins(int left, int top, int right, int bottom)
{
    core.setContentsMargins(QMargins(left, top, right, bottom));
}

QMargins WyvFramelessWidget::contentsMargins() const
{
    return core.contentsMargins();
}

QRect WyvFramelessWidget::contentsRect() const
{
    return core.contentsRect();
}

void WyvFramelessWidget::getContentsMargins(int *left, int *top, int *right, int *bottom) const
{
    core.getContentsMargins(left, top, right, bottom);
}

void WyvFramelessWidget::showFullScreen()
{
    core.dropFrames();
    QWidget::showFullScreen();
}

bool WyvFramelessWidget::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    return QWidget::nativeEvent(eventType, message, result);
}
