/*
 * Turns mouse and paint events of one schedule row into calls on a Drag object and draws the
 * result. Each handler builds a fresh Geometry from the current width, so a resize needs no
 * bookkeeping. Press, move and release feed the drag, which owns the span list and the span being
 * held; a double-click opens ScheduleEdit and merges its answer into the same list. Hovering or
 * dragging also refreshes a time text that paintEvent draws over the span.
 */
#include "timeschedule.h"

#include <QMouseEvent>
#include <QPainter>

#include "scheduleedit.h"

using timeschedule::Cursor;
using timeschedule::Drag;
using timeschedule::Geometry;

namespace {

// The editor's pointer stands this far above the row's top edge.
constexpr int kEditorGap = 30;

}  // namespace

TimeSchedule::TimeSchedule(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TimeScheduleClass"));
    resize(704, 94);
    setWindowTitle(QStringLiteral("TimeSchedule"));
    // Without tracking, Qt sends move events only while a button is down, and neither the edge
    // cursor nor the time text would follow a hovering pointer.
    setMouseTracking(true);
}

void TimeSchedule::appendTimeSpan(int begin, int end)
{
    drag.spans.append(ScheduleSpan{begin, end});
    if (isVisible()) {
        update();
    }
}

void TimeSchedule::clearTimeSpans()
{
    drag.spans.clear();
    update();
}

// While an existing span is being dragged it is out of this list; release merges it back.
QList<ScheduleSpan> TimeSchedule::getTimeSpans() const
{
    return drag.spans;
}

void TimeSchedule::setSpanColor(const QColor &color)
{
    spanColor = color;
    update();
}

void TimeSchedule::setTextColor(const QColor &color)
{
    textColor = color;
    update();
}

void TimeSchedule::setBgColor(const QColor &color)
{
    bgColor = color;
    update();
}

void TimeSchedule::setLongTickHeight(int height)
{
    longTickHeight = height;
    update();
}

void TimeSchedule::setShortTickHeight(int height)
{
    shortTickHeight = height;
    update();
}

void TimeSchedule::applyCursor(Cursor cursor)
{
    switch (cursor) {
    case Cursor::Reset:
        unsetCursor();
        break;
    case Cursor::SizeHor:
        setCursor(Qt::SizeHorCursor);
        break;
    case Cursor::OpenHand:
        setCursor(Qt::OpenHandCursor);
        break;
    case Cursor::Keep:
        break;
    }
}

void TimeSchedule::mousePressEvent(QMouseEvent *event)
{
    const Geometry geometry(width());
    applyCursor(drag.press(geometry, event->pos().x()));
    if (drag.mode() != Drag::Idle) {
        update();
    }
}

void TimeSchedule::mouseMoveEvent(QMouseEvent *event)
{
    const Geometry geometry(width());
    const int x = event->pos().x();
    applyCursor(drag.move(geometry, x));
    // Outside the band the held span and the time text stay as they were at the last position
    // inside it.
    if (!geometry.inBand(x)) {
        return;
    }
    if (drag.mode() != Drag::Idle) {
        update();
    }
    updateTip(geometry.minuteAt(x));
}

void TimeSchedule::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    drag.release();
    unsetCursor();
    update();
}

void TimeSchedule::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers this event in place of the second press, so no new drag starts. The mode is set
    // to Idle so that the release that follows merges nothing.
    drag.cancel();
    const int index = timeschedule::spanAt(drag.spans, Geometry(width()).minuteAt(event->pos().x()));
    if (index >= 0) {
        editSpan(index);
    }
}

void TimeSchedule::editSpan(int index)
{
    // A copy, because the list can change while the modal editor runs and an index or reference
    // might then point elsewhere.
    const ScheduleSpan span = drag.spans.at(index);
    const int begin = timeschedule::clipMinute(span.Begin);
    const int end = timeschedule::clipMinute(span.End);
    ScheduleEdit editor(this);
    editor.setBeginTime(begin / 60, begin % 60);
    editor.setEndTime(end / 60, end % 60);
    const Geometry geometry(width());
    // Centres the editor over the span. In a row 704 wide, 08:00 to 10:00 starts at x 248 and is
    // 54 pixels long, so its middle is 275; an editor 291 wide gets left = 275 - 145 = 130.
    const int left = geometry.xOf(begin) + geometry.offset(end - begin) / 2 - editor.width() / 2;
    const int top = -kEditorGap - editor.height();
    editor.move(mapToGlobal(QPoint(left, top)));
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    // The list is looked at again: the owner may have reloaded it meanwhile.
    const int now = drag.spans.indexOf(span);
    if (now < 0) {
        return;
    }
    if (editor.isDeleted()) {
        drag.spans.removeAt(now);
    } else if (editor.isSaved()) {
        // The old span must leave before the merge. Otherwise shortening 480-600 to 500-550 would
        // be absorbed by it and change nothing.
        drag.spans.removeAt(now);
        int beginHour = 0, beginMinute = 0, endHour = 0, endMinute = 0;
        editor.getBeginTime(beginHour, beginMinute);
        editor.getEndTime(endHour, endMinute);
        timeschedule::mergeSpan(drag.spans, ScheduleSpan{beginHour * 60 + beginMinute, endHour * 60 + endMinute});
    }
    update();
}

void TimeSchedule::updateTip(int minute)
{
    tip.clear();
    if (drag.mode() != Drag::Idle) {
        // During a drag the held span is not in the list, so its times are taken from the drag.
        // The copy in tipSpan also gives paintEvent the place for the text.
        tipSpan = drag.held();
    } else {
        const int index = timeschedule::spanAt(drag.spans, minute);
        if (index < 0) {
            update();
            return;
        }
        tipSpan = drag.spans.at(index);
    }
    tip = timeschedule::spanText(tipSpan);
    update();
}

void TimeSchedule::leaveEvent(QEvent *event)
{
    tip.clear();
    update();
    QWidget::leaveEvent(event);
}

void TimeSchedule::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    const Geometry geometry(width());
    const int h = height();
    QPainter painter(this);
    painter.setFont(font());

    painter.fillRect(QRect(geometry.left(), 0, geometry.right() - geometry.left(), h), bgColor);

    painter.setPen(spanColor);
    painter.setBrush(spanColor);
    auto drawSpan = [&](const ScheduleSpan &span) {
        const int x0 = geometry.xOf(span.Begin);
        const int x1 = geometry.xOf(span.End);
        // Skips spans that come out less than a pixel wide, such as a new span that has not been
        // pulled open yet.
        if (x1 > x0) {
            painter.drawRect(QRect(x0, 0, x1 - x0, h - 1));
        }
    };
    for (const ScheduleSpan &span : drag.spans) {
        drawSpan(span);
    }
    // The held span is drawn separately because press took it out of the list.
    if (drag.mode() != Drag::Idle) {
        drawSpan(drag.held());
    }

    // Ticks and hour labels come after the spans so that they stay readable on top of them.
    painter.setPen(textColor);
    painter.setBrush(Qt::NoBrush);
    const QFontMetrics metrics(font());
    for (int i = 0; i <= 24; ++i) {
        const int x = geometry.left() + i * geometry.hourWidth();
        if (i % 2 == 0) {
            painter.drawLine(x, h - longTickHeight, x, h);
            const QString label = QStringLiteral("%1:00").arg(i, 2, 10, QLatin1Char('0'));
            painter.drawText(x - metrics.horizontalAdvance(label) / 2, h - longTickHeight, label);
        } else {
            painter.drawLine(x, h - shortTickHeight, x, h);
        }
    }

    if (!tip.isEmpty()) {
        const int begin = timeschedule::clipMinute(tipSpan.Begin);
        // Keeps the length from going negative for a stored span whose end lies before its begin,
        // so the text is then centred on the begin.
        const int end = std::max(begin, timeschedule::clipMinute(tipSpan.End));
        const int x = geometry.xOf(begin) + geometry.offset(end - begin) / 2 - metrics.horizontalAdvance(tip) / 2;
        painter.drawText(x, metrics.height(), tip);
    }
}
