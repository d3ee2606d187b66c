/*
 * Lets a widget be dragged by its title bar and resized by eight border zones, purely by watching
 * its events. A Resize event lays out the zones, a press records the start point, geometry and
 * zone hit, hover moves apply the change, and a release clears the press state. The zone index is
 * shared by pressedRect, pressedArea, the cursor table and resizeBy, so their order must stay the
 * same: left, right, top, bottom, top-left, top-right, bottom-left, bottom-right.
 */
#include "framelesswidget.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QWidget>

FramelessWidget::FramelessWidget(QObject *parent) : QObject(parent)
{
    if (parent && parent->isWidgetType())
        setWidget(static_cast<QWidget *>(parent));
}

FramelessWidget::~FramelessWidget() = default;

void FramelessWidget::setPadding(int padding)
{
    // The zones keep their old width until the next Resize event lays them out again.
    this->padding = padding;
}

void FramelessWidget::setMoveEnable(bool moveEnable)
{
    this->moveEnable = moveEnable;
}

void FramelessWidget::setResizeEnable(bool resizeEnable)
{
    this->resizeEnable = resizeEnable;
}

void FramelessWidget::setMousePressed(bool mousePressed)
{
    this->mousePressed = mousePressed;
}

void FramelessWidget::setTitleBar(QWidget *titleBar)
{
    this->titleBar = titleBar;
}

void FramelessWidget::setWidget(QWidget *widget)
{
    // The first widget is kept for good; later calls and null are ignored.
    if (this->widget || !widget)
        return;
    this->widget = widget;
    widget->setAttribute(Qt::WA_MouseTracking);
    // Hover events drive both the cursor and the dragging, and Qt sends them only to widgets with
    // this attribute.
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
}

bool FramelessWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (widget && watched == widget) {
        switch (event->type()) {
        case QEvent::Resize:
            layoutHandles();
            break;
        case QEvent::MouseButtonPress:
            press(static_cast<QMouseEvent *>(event)->pos());
            break;
        case QEvent::MouseButtonRelease:
            release();
            break;
        case QEvent::HoverMove:
            hoverMove(static_cast<QHoverEvent *>(event)->pos());
            break;
        default:
            break;
        }
    }
    // The base returns false, so the widget still handles each event itself.
    return QObject::eventFilter(watched, event);
}

void FramelessWidget::layoutHandles()
{
    const int w = widget->width();
    const int h = widget->height();
    const int p = padding;
    // The side strips stop short of the corners so that the zones do not overlap. At 400 by 300
    // with padding 8, the left strip is 8 wide and 284 high, starting at y 8.
    pressedRect[0] = QRect(0, p, p, h - p * 2);
    pressedRect[1] = QRect(w - p, p, p, h - p * 2);
    pressedRect[2] = QRect(p, 0, w - p * 2, p);
    pressedRect[3] = QRect(p, h - p, w - p * 2, p);
    pressedRect[4] = QRect(0, 0, p, p);
    pressedRect[5] = QRect(w - p, 0, p, p);
    pressedRect[6] = QRect(0, h - p, p, p);
    pressedRect[7] = QRect(w - p, h - p, p, p);
}

void FramelessWidget::press(const QPoint &pos)
{
    mousePoint = pos;
    mouseRect = widget->geometry();
    if (titleBar && titleBar->rect().contains(pos))
        titlePressed = true;
    for (size_t i = 0; i < pressedRect.size(); ++i) {
        if (pressedRect[i].contains(pos)) {
            pressedArea[i] = true;
            // Returning before mousePressed is set makes a press on a zone resize and not move,
            // even where the zone lies over the title bar.
            return;
        }
    }
    mousePressed = true;
}

void FramelessWidget::release()
{
    widget->setCursor(Qt::ArrowCursor);
    mousePressed = false;
    titlePressed = false;
    // Without this the next hover would go on resizing with no button down.
    pressedArea.fill(false);
}

void FramelessWidget::hoverMove(const QPoint &pos)
{
    if (resizeEnable) {
        static const Qt::CursorShape shapes[8] = {Qt::SizeHorCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor,
                                                  Qt::SizeVerCursor,   Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                  Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
        Qt::CursorShape shape = Qt::ArrowCursor;
        for (size_t i = 0; i < pressedRect.size(); ++i) {
            if (pressedRect[i].contains(pos)) {
                shape = shapes[i];
                break;
            }
        }
        widget->setCursor(shape);
    }

    // Offsets are measured from the press point in the widget's own coordinates. After a move the
    // widget has caught up with the pointer, so the offset falls back to zero: pressed at x 50, a
    // hover at 60 moves the widget by 10, and the pointer is then at 50 again.
    const int dx = pos.x() - mousePoint.x();
    const int dy = pos.y() - mousePoint.y();
    if (moveEnable && mousePressed && titleBar && titlePressed)
        widget->move(widget->x() + dx, widget->y() + dy);

    if (resizeEnable) {
        for (size_t i = 0; i < pressedArea.size(); ++i) {
            if (pressedArea[i]) {
                resizeBy(int(i), dx, dy);
                break;
            }
        }
    }
}

// Left and top handles stop at the minimum size; the right and bottom ones
// leave that to the widget's own limits.
void FramelessWidget::resizeBy(int handle, int dx, int dy)
{
    // Left and top edges move the origin along, so dx and dy are steps since the last change and
    // apply to the current size. Right and bottom edges leave the origin in place, so the offsets
    // are totals since the press and apply to the pressed size. For the right edge from width 400,
    // offsets 20 then 25 give 420 then 425; adding to the current width would give 445.
    const QRect &r = mouseRect;
    const int x = widget->x();
    const int y = widget->y();
    const int width = widget->width();
    const int height = widget->height();
    const int minWidth = widget->minimumWidth();
    const int minHeight = widget->minimumHeight();

    switch (handle) {
    case 0:
        // Dragging left by 10 has dx -10: x drops by 10 and the width grows by 10, so the right
        // edge stays put. Without the minimum check the widget would slide right once it could
        // shrink no further.
        if (minWidth <= width - dx)
            widget->setGeometry(x + dx, r.y(), width - dx, r.height());
        break;
    case 1:
        widget->setGeometry(r.x(), r.y(), r.width() + dx, r.height());
        break;
    case 2:
        if (minHeight <= height - dy)
            widget->setGeometry(r.x(), y + dy, r.width(), height - dy);
        break;
    case 3:
        widget->setGeometry(r.x(), r.y(), r.width(), r.height() + dy);
        break;
    case 4: {
        const int w = width - dx;
        const int h = height - dy;
        if (minWidth <= w)
            widget->setGeometry(x + dx, y, w, h);
        // The position is read back because the first step may have moved x. Each axis has its own
        // check, so one can stop at its minimum while the other still follows.
        if (minHeight <= h)
            widget->setGeometry(widget->x(), widget->y() + dy, w, h);
        break;
    }
    case 5:
        // Mixed corner: the height takes a step from the current size, the width a total from the
        // pressed size.
        if (minHeight <= height - dy)
            widget->setGeometry(x, y + dy, r.width() + dx, height - dy);
        break;
    case 6: {
        const int w = width - dx;
        const int h = r.height() + dy;
        if (minWidth <= w)
            widget->setGeometry(x + dx, y, w, h);
        // y stays as it is, since the bottom edge moves without the origin.
        if (minHeight <= h)
            widget->setGeometry(widget->x(), widget->y(), w, h);
        break;
    }
    case 7:
        widget->setGeometry(x, y, r.width() + dx, r.height() + dy);
        break;
    default:
        break;
    }
}
