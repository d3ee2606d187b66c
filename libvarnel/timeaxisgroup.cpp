/*
 * Draws several time axes as stacked horizontal bands in one QCustomPlot, each with its own bars
 * and a red cursor line. The x axis is the time of day in seconds, and the y range is split into
 * axisCount equal bands with index 0 at the top. setTimeAxisCount fixes the band height that
 * addBars, placeCursor and the click handler compute with, so it comes before them. Press, move
 * and release share two flags that tell a click, which places a cursor, from a drag. Changes to
 * bars and cursors made through the public methods show up only after replot().
 */
#include "timeaxisgroup.h"

#include <cmath>

#include "dayaxis.h"

// initSignalSlots comes last, so the setRange calls in initPlot do not yet reach onSetxAxisRange.
TimeAxisGroup::TimeAxisGroup(QWidget *parent)
    : QWidget(parent), customPlot(new QCustomPlot(this))
{
    initForm();
    initPlot();
    initCursor();
    initSignalSlots();
}

// The plot owns its bars and items; they go with the child widget.
TimeAxisGroup::~TimeAxisGroup() = default;

void TimeAxisGroup::initForm()
{
    DayAxis::embedPlot(this, customPlot);
}

void TimeAxisGroup::initPlot()
{
    const QSharedPointer<QCPAxisTickerTime> ticker = DayAxis::dayTicker();

    // The bottom axis carries the data and the interaction; the top one only
    // shows the time labels and follows it.
    QCPAxis *bottom = customPlot->xAxis;
    bottom->setTicker(ticker);
    bottom->setTickLength(0, 0);
    bottom->setSubTickLength(0, 0);
    bottom->setTickLabels(false);
    bottom->grid()->setVisible(false);
    bottom->setRange(0, DayAxis::kDaySeconds);

    QCPAxis *top = customPlot->xAxis2;
    top->setTicker(ticker);
    top->setTickLength(0, 10);
    top->setSubTickLength(0, 5);
    top->setTickLabels(true);
    top->setRange(0, DayAxis::kDaySeconds);
    top->setVisible(true);

    QCPAxis *left = customPlot->yAxis;
    left->setTickLength(0, 0);
    left->setSubTickLength(0, 0);
    left->setTickLabels(false);
    left->grid()->setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine));

    QCPAxis *right = customPlot->yAxis2;
    right->setTickLength(0, 0);
    right->setSubTickLength(0, 0);
    right->setVisible(true);
    right->setTickLabels(false);
}

void TimeAxisGroup::initCursor()
{
    hoverLine = DayAxis::makeHoverLine(customPlot);
    // Anchored at the top of the plot and hanging below it.
    hoverText = DayAxis::makeHoverText(customPlot, font().family(), Qt::AlignHCenter);
}

void TimeAxisGroup::initSignalSlots()
{
    // rangeChanged has two overloads; guardedRange needs the one that also passes the old range.
    connect(customPlot->xAxis, QOverload<const QCPRange &, const QCPRange &>::of(&QCPAxis::rangeChanged),
            this, &TimeAxisGroup::onSetxAxisRange);
    connect(customPlot, &QCustomPlot::mousePress, this, &TimeAxisGroup::onHandleMousePressEvent);
    connect(customPlot, &QCustomPlot::mouseMove, this, &TimeAxisGroup::onHandleMouseMoveEvent);
    connect(customPlot, &QCustomPlot::mouseRelease, this, &TimeAxisGroup::onHandleMouseReleaseEvent);
}

void TimeAxisGroup::setTimeAxisCount(int count)
{
    // A count of 0 would divide by zero at bandHeight; the group stays as it was.
    if (count < 1)
        return;
    axisCount = static_cast<quint32>(count);

    for (int i = 0; i < count; ++i) {
        auto *cursor = new QCPItemLine(customPlot);
        cursor->setLayer(QStringLiteral("overlay"));
        cursor->setPen(QPen(QBrush(Qt::red), 1.5, Qt::SolidLine));
        cursor->setClipToAxisRect(true);
        // Both ends at one point give a line without length, until placeCursor stretches it over
        // its band.
        cursor->start->setCoords(0, 0);
        cursor->end->setCoords(0, 0);
        cursors.append(cursor);
    }

    bandHeight = customPlot->yAxis->range().size() / count;

    // Grid lines at the band borders.
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    ticker->setTickStep(bandHeight);
    ticker->setTickCount(count);
    customPlot->yAxis->setTicker(ticker);
    customPlot->replot();
}

void TimeAxisGroup::addBars(unsigned int axisIndex, double start, double end, const QColor &color)
{
    if (axisIndex >= axisCount)
        return;
    // With 4 bands of 1.25 each, index 0 starts at (4 - 0 - 1) * 1.25 = 3.75 and index 3 at 0.
    // This counts from y = 0, so the y range has to start there.
    const double bandBottom = (static_cast<double>(axisCount) - axisIndex - 1) * bandHeight;

    // Key axis y and value axis x make the bar lie flat. The value counts from the base: start
    // 3600 and end 7200 give base 3600 and length 3600. The bar fills the middle half of the
    // band's height.
    auto *bar = new QCPBars(customPlot->yAxis, customPlot->xAxis);
    bar->addData(bandBottom + 0.5 * bandHeight, end - start);
    bar->setBaseValue(start);
    bar->setWidth(bandHeight * 0.5);
    bar->setPen(QPen(color));
    bar->setBrush(QBrush(color));
    barsByAxis[axisIndex].append(bar);
}

void TimeAxisGroup::clearBars()
{
    // clearPlottables deletes the bars, so the pointers in barsByAxis have to go as well. Cursors
    // are items, not plottables, and stay.
    customPlot->clearPlottables();
    barsByAxis.clear();
}

unsigned int TimeAxisGroup::getBarsSize(unsigned int axisIndex)
{
    return static_cast<unsigned int>(barsByAxis.value(axisIndex).size());
}

double TimeAxisGroup::getCursorValue(unsigned int axisIndex)
{
    if (axisIndex >= static_cast<unsigned int>(cursors.size()))
        return 0;
    return cursors.at(static_cast<int>(axisIndex))->start->coords().x();
}

void TimeAxisGroup::setCursorValue(unsigned int axisIndex, double value)
{
    // Ignored while a mouse button is down, so that calls from outside do not move a cursor during
    // a click or drag.
    if (mousePressed || axisIndex >= static_cast<unsigned int>(cursors.size()))
        return;
    placeCursor(static_cast<int>(axisIndex), value);
}

void TimeAxisGroup::placeCursor(int index, double value)
{
    // The cursor spans exactly its own band.
    const double bandBottom = (static_cast<double>(axisCount) - index - 1) * bandHeight;
    QCPItemLine *cursor = cursors.at(index);
    cursor->start->setCoords(value, bandBottom);
    cursor->end->setCoords(value, bandBottom + bandHeight);
}

void TimeAxisGroup::setCursorVisible(bool visible)
{
    for (QCPItemLine *cursor : qAsConst(cursors))
        cursor->setVisible(visible);
}

void TimeAxisGroup::syncCursorMovements(bool sync)
{
    syncCursors = sync;
}

void TimeAxisGroup::setDragEnabled(bool enabled)
{
    DayAxis::setDragEnabled(customPlot, enabled);
}

void TimeAxisGroup::setZoomEnabled(bool enabled)
{
    DayAxis::setZoomEnabled(customPlot, enabled);
}

void TimeAxisGroup::setMargins(const QMargins &margins)
{
    QCPAxisRect *rect = customPlot->axisRect();
    // With automatic margins on, the layout would compute its own and overwrite these.
    rect->setAutoMargins(QCP::msNone);
    rect->setMargins(margins);
}

void TimeAxisGroup::setBackground(const QBrush &brush)
{
    customPlot->setBackground(brush);
}

void TimeAxisGroup::resetShowRange()
{
    customPlot->xAxis->setRange(0, DayAxis::kDaySeconds);
    customPlot->xAxis2->setRange(0, DayAxis::kDaySeconds);
}

void TimeAxisGroup::replot()
{
    customPlot->replot();
}

void TimeAxisGroup::onSetxAxisRange(QCPRange newRange, QCPRange oldRange)
{
    // Only the bottom axis is dragged and zoomed; the top one is kept equal.
    if (const std::optional<QCPRange> range = DayAxis::guardedRange(newRange, oldRange)) {
        // If the guarded range differs from the current one, this emits rangeChanged and re-enters
        // the handler. QCPAxis::setRange ignores an equal range, so the nesting ends once nothing
        // changes.
        customPlot->xAxis->setRange(*range);
        customPlot->xAxis2->setRange(*range);
    }
}

void TimeAxisGroup::onHandleMousePressEvent(QMouseEvent *)
{
    mousePressed = true;
    mouseMoved = false;
    setCursor(Qt::ClosedHandCursor);
    hideHover();
}

void TimeAxisGroup::onHandleMouseMoveEvent(QMouseEvent *event)
{
    if (mousePressed) {
        // Movement with a button down turns the press into a drag, and the release then places no
        // cursor.
        mouseMoved = true;
        return;
    }
    mouseMoved = false;

    const double x = customPlot->xAxis->pixelToCoord(event->localPos().x());
    DayAxis::showHover(customPlot, hoverLine, hoverText, x, customPlot->yAxis->range().upper);
}

void TimeAxisGroup::onHandleMouseReleaseEvent(QMouseEvent *event)
{
    if (!mouseMoved) {
        const double x = customPlot->xAxis->pixelToCoord(event->localPos().x());
        const double y = customPlot->yAxis->pixelToCoord(event->localPos().y());
        if (!syncCursors) {
            // Band 0 is the top one; a click just above the top still rounds
            // toward zero into it.
            const double band = std::trunc(static_cast<double>(axisCount) - y / bandHeight);
            // With 4 bands of 1.25, y = 4 gives trunc(4 - 3.2) = 0 and y = 1 gives trunc(4 - 0.8)
            // = 3. Below the plot, y = -0.5 gives 4, which is past the last of 4 cursors.
            if (band >= 0 && band < cursors.size()) {
                const int index = static_cast<int>(band);
                placeCursor(index, x);
                customPlot->replot();
                // mousePressed is still true here, so a directly connected slot that calls
                // setCursorValue has no effect.
                emit sig_cursorValueChanged(static_cast<uint>(index), getCursorValue(static_cast<uint>(index)));
            }
        } else {
            for (int i = 0; i < cursors.size(); ++i) {
                placeCursor(i, x);
                customPlot->replot();
                emit sig_cursorValueChanged(static_cast<uint>(i), getCursorValue(static_cast<uint>(i)));
            }
        }
    }
    mousePressed = false;
    mouseMoved = false;
    setCursor(Qt::ArrowCursor);
}

void TimeAxisGroup::hideHover()
{
    hoverLine->setVisible(false);
    hoverText->setVisible(false);
}

void TimeAxisGroup::leaveEvent(QEvent *event)
{
    hideHover();
    // Changing the visibility does not repaint by itself.
    customPlot->replot();
    QWidget::leaveEvent(event);
}
