/*
 * Draws bars along a horizontal time axis counted in seconds and lets the user pick a moment by
 * clicking. The plot's mouse signals arrive in three slots that share mousePressed and mouseMoved:
 * a press and release with no move between them places the cursor and emits
 * sig_cursorValueChanged, while a move with the button down counts as a drag. Changes of the
 * visible range pass through setxAxisRange, which can replace them. The setters only alter the
 * plot's objects, so their effect shows at the next replot.
 */
#include "timebarplot.h"

#include "dayaxis.h"

TimeBarPlot::TimeBarPlot(QWidget *parent)
    : QWidget(parent), customPlot(new QCustomPlot(this))
{
    DayAxis::embedPlot(this, customPlot);
    initPlot();
    initCursor();
}

// The plot owns its bars and items; they go with the child widget.
TimeBarPlot::~TimeBarPlot() = default;

void TimeBarPlot::initPlot()
{
    QCPAxis *xAxis = customPlot->xAxis;
    xAxis->setTicker(DayAxis::dayTicker());
    xAxis->setTickLength(30, 0);
    xAxis->setSubTickLength(10, 0);
    xAxis->grid()->setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
    customPlot->yAxis->setVisible(false);
    // Set before rangeChanged is connected, so this first range does not pass through
    // setxAxisRange.
    xAxis->setRange(0, DayAxis::kDaySeconds);

    connect(xAxis, QOverload<const QCPRange &, const QCPRange &>::of(&QCPAxis::rangeChanged),
            this, &TimeBarPlot::setxAxisRange);
    connect(customPlot, &QCustomPlot::mousePress, this, &TimeBarPlot::handleMousePressEvent);
    connect(customPlot, &QCustomPlot::mouseMove, this, &TimeBarPlot::handleMouseMoveEvent);
    connect(customPlot, &QCustomPlot::mouseRelease, this, &TimeBarPlot::handleMouseReleaseEvent);
}

void TimeBarPlot::initCursor()
{
    cursorLine = new QCPItemStraightLine(customPlot);
    cursorLine->setLayer(QStringLiteral("overlay"));
    cursorLine->setClipToAxisRect(true);
    cursorLine->setPen(QPen(QBrush(Qt::red), 1.5, Qt::SolidLine));
    cursorLine->setVisible(true);

    hoverLine = DayAxis::makeHoverLine(customPlot);
    hoverText = DayAxis::makeHoverText(customPlot, font().family(), Qt::AlignHCenter | Qt::AlignVCenter);
}

void TimeBarPlot::addBars(double start, double end, double height, const QColor &color)
{
    // Key axis y, value axis x: the bar lies along the time axis.
    auto *bar = new QCPBars(customPlot->yAxis, customPlot->xAxis);
    // The value is a length on top of the base, not an end position: start 3600 and end 7200 give
    // value 3600 on base 3600, drawn up to 7200. With height 1 the bar covers y from 0.5 to 1.5.
    bar->addData(height, end - start);
    bar->setBaseValue(start);
    bar->setWidth(height);
    bar->setPen(QPen(color));
    bar->setBrush(QBrush(color));
    bars.append(bar);
}

void TimeBarPlot::clearBars()
{
    // This deletes the bar objects, so the list must be emptied with it or it would keep dangling
    // pointers.
    customPlot->clearPlottables();
    bars.clear();
}

unsigned int TimeBarPlot::getBarsSize()
{
    return static_cast<unsigned int>(bars.size());
}

double TimeBarPlot::getCursorValue()
{
    return cursorLine->point1->coords().x();
}

void TimeBarPlot::setCursorValue(double value)
{
    if (mousePressed)
        return;
    placeCursor(value);
}

void TimeBarPlot::placeCursor(double value)
{
    // Two points with the same x and different y make the line vertical. It extends beyond both
    // points, so a later change of the y range needs no new placement.
    const QCPRange yRange = customPlot->yAxis->range();
    cursorLine->point1->setCoords(value, yRange.lower);
    cursorLine->point2->setCoords(value, yRange.upper);
}

void TimeBarPlot::setCursorVisible(bool visible)
{
    cursorLine->setVisible(visible);
}

void TimeBarPlot::setDragEnabled(bool enabled)
{
    DayAxis::setDragEnabled(customPlot, enabled);
}

void TimeBarPlot::setZoomEnabled(bool enabled)
{
    DayAxis::setZoomEnabled(customPlot, enabled);
}

void TimeBarPlot::setYAxisHeight(double height)
{
    customPlot->yAxis->setRange(0, height);
}

void TimeBarPlot::setMargins(const QMargins &margins)
{
    QCPAxisRect *rect = customPlot->axisRect();
    rect->setAutoMargins(QCP::msLeft | QCP::msRight);
    rect->setMargins(margins);
}

void TimeBarPlot::setBackground(const QBrush &brush)
{
    customPlot->setBackground(brush);
}

void TimeBarPlot::resetShowRange()
{
    customPlot->xAxis->setRange(0, DayAxis::kDaySeconds);
}

void TimeBarPlot::replot()
{
    customPlot->replot();
}

void TimeBarPlot::setxAxisRange(QCPRange newRange, QCPRange oldRange)
{
    // Setting the range re-enters here; an unchanged range emits nothing, so
    // the recursion ends after one round.
    if (const std::optional<QCPRange> range = DayAxis::guardedRange(newRange, oldRange))
        customPlot->xAxis->setRange(*range);
}

void TimeBarPlot::handleMousePressEvent(QMouseEvent *)
{
    mousePressed = true;
    // Cleared on each press, so that only movement during this press can turn it into a drag.
    mouseMoved = false;
    setCursor(Qt::ClosedHandCursor);
    hideHover();
}

void TimeBarPlot::handleMouseMoveEvent(QMouseEvent *event)
{
    if (mousePressed) {
        mouseMoved = true;
        return;
    }
    mouseMoved = false;

    const double x = customPlot->xAxis->pixelToCoord(event->localPos().x());
    DayAxis::showHover(customPlot, hoverLine, hoverText, x, customPlot->yAxis->range().center());
}

void TimeBarPlot::handleMouseReleaseEvent(QMouseEvent *event)
{
    // No move since the press means a click. placeCursor is called directly because setCursorValue
    // would refuse while mousePressed is still set; for the same reason a directly connected slot
    // that calls setCursorValue has no effect.
    if (!mouseMoved) {
        placeCursor(customPlot->xAxis->pixelToCoord(event->localPos().x()));
        customPlot->replot();
        emit sig_cursorValueChanged(getCursorValue());
    }
    mousePressed = false;
    mouseMoved = false;
    setCursor(Qt::ArrowCursor);
}

void TimeBarPlot::hideHover()
{
    // Only flags change here; a replot is needed before the marks disappear.
    hoverLine->setVisible(false);
    hoverText->setVisible(false);
}

void TimeBarPlot::leaveEvent(QEvent *event)
{
    hideHover();
    customPlot->replot();
    QWidget::leaveEvent(event);
}
