#include "wyvframelesscore.h"

#include "framelesshitdriver.h"
#include "framelesshittest.h"

WyvFramelessCore::WyvFramelessCore(QWidget *window) : window(window) {}

FramelessHitDriver *WyvFramelessCore::makeFrameless()
{
    window->setWindowFlags(window->windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    return new FramelessHitDriver(window, [this](const QPoint &globalPos) { return hitTest(globalPos); });
}

void WyvFramelessCore::titleBarDestroyed(const QObject *sender)
{
    if (sender == titleBar)
        titleBar = nullptr;
}

void WyvFramelessCore::addIgnoreWidget(QWidget *widget)
{
    if (!widget || ignoreWidgets.contains(widget))
        return;
    ignoreWidgets.append(widget);
}

void WyvFramelessCore::setResizeable(bool resizeable)
{
    const bool visible = window->isVisible();
    this->resizeable = resizeable;
    // Changing the window flags hides the window.
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, resizeable);
    if (visible)
        window->setVisible(true);
}

void WyvFramelessCore::setResizeableAreaWidth(int width)
{
    resizeableAreaWidth = qMax(1, width);
}

void WyvFramelessCore::setContentsMargins(const QMargins &margins)
{
    window->QWidget::setContentsMargins(margins + frames);
    this->margins = margins;
}

QMargins WyvFramelessCore::contentsMargins() const
{
    return window->QWidget::contentsMargins() - frames;
}

QRect WyvFramelessCore::contentsRect() const
{
    return window->QWidget::contentsRect().translated(-frames.left(), -frames.top());
}

void WyvFramelessCore::getContentsMargins(int *left, int *top, int *right, int *bottom) const
{
    QMargins real = window->QWidget::contentsMargins();
    if (left && top && right && bottom && window->isMaximized())
        real -= frames;
    if (left)
        *left = real.left();
    if (top)
        *top = real.top();
    if (right)
        *right = real.right();
    if (bottom)
        *bottom = real.bottom();
}

void WyvFramelessCore::dropFrames()
{
    if (!window->isMaximized())
        return;
    window->QWidget::setContentsMargins(margins);
    frames = QMargins();
}

int WyvFramelessCore::hitTest(const QPoint &globalPos) const
{
    const qreal dpr = window->devicePixelRatioF();
    const QRect frame = window->frameGeometry();
    framelesshit::NativeInput in;
    in.windowRect = QRect(qRound(frame.x() * dpr), qRound(frame.y() * dpr), qRound(frame.width() * dpr),
                          qRound(frame.height() * dpr));
    in.cursor = QPoint(qRound(globalPos.x() * dpr), qRound(globalPos.y() * dpr));
    in.bandWidth = resizeableAreaWidth;
    in.resizeable = resizeable;
    in.minimumSize = window->minimumSize();
    in.maximumSize = window->maximumSize();
    in.devicePixelRatio = dpr;
    if (titleBar) {
        in.titleBar = titleBar;
        in.titleBarRect = QRect(titleBar->mapToGlobal(QPoint(0, 0)), titleBar->size());
        const QPoint logical(int(in.cursor.x() / dpr), int(in.cursor.y() / dpr));
        in.titleBarChild = titleBar->childAt(titleBar->mapFromGlobal(logical));
        for (const QPointer<QWidget> &ignored : ignoreWidgets) {
            if (ignored)
                in.ignoreWidgets.append(ignored);
        }
    }
    return framelesshit::nativeHitTest(in);
}
