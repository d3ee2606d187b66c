#include "movewidgethelper.h"

#include <QMouseEvent>

MoveWidgetHelper::MoveWidgetHelper(QObject *parent) : QObject(parent) {}

MoveWidgetHelper::~MoveWidgetHelper() = default;

void MoveWidgetHelper::setWidget(QWidget *widget, QWidget *container)
{
    if (!this->widget && widget) {
        this->widget = widget;
        widget->installEventFilter(this);
    }
    if (!this->container)
        this->container = container;
}

void MoveWidgetHelper::setWidget(QWidget *widget)
{
    if (this->widget || !widget)
        return;
    this->widget = widget;
    widget->installEventFilter(this);
    container = widget->parentWidget();
}

void MoveWidgetHelper::setLeftButton(bool leftButton)
{
    this->leftButton = leftButton;
}

void MoveWidgetHelper::setInControl(bool inControl)
{
    this->inControl = inControl;
}

bool MoveWidgetHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (widget && watched == widget) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (leftButton && mouse->button() != Qt::LeftButton)
                return false;
            if (widget->rect().contains(mouse->pos())) {
                lastPoint = mouse->pos();
                pressed = true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (pressed) {
                const QPoint offset = static_cast<QMouseEvent *>(event)->pos() - lastPoint;
                int x = widget->x() + offset.x();
                int y = widget->y() + offset.y();
                // Without a container there is nothing to keep the widget in.
                if (inControl && container) {
                    if (x < 0)
                        x = 0;
                    if (x + widget->width() > container->width())
                        x = container->width() - widget->width();
                    if (y < 0)
                        y = 0;
                    if (y + widget->height() > container->height())
                        y = container->height() - widget->height();
                }
                widget->move(x, y);
            }
            break;
        case QEvent::MouseButtonRelease:
            if (pressed)
                pressed = false;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
