#include "wyvframelesswidget.h"

#include "framelesshitdriver.h"

WyvFramelessWidget::WyvFramelessWidget(QWidget *parent) : QWidget(parent, Qt::WindowFlags()), core(this)
{
    driver = core.makeFrameless();
    setResizeable(true);
}

WyvFramelessWidget::~WyvFramelessWidget()
{
    core.releaseTitleBar(this, &WyvFramelessWidget::onTitleBarDestroyed);
    delete driver;
}

void WyvFramelessWidget::setTitleBar(QWidget *titleBar)
{
    core.setTitleBar(this, &WyvFramelessWidget::onTitleBarDestroyed, titleBar);
}

void WyvFramelessWidget::onTitleBarDestroyed()
{
    core.titleBarDestroyed(sender());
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
