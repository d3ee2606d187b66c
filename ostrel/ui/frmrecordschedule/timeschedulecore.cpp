/*
 * Converts between pixels and minutes, finds spans under a minute, merges spans, and runs the drag
 * state machine built on these. Press takes the hit span out of the list, or starts an empty one;
 * move reshapes that held span; release merges it back and returns to Idle. Minutes run from 0 to
 * 1440, and stored values are clipped before they are drawn as text or dragged.
 */
#include "timeschedulecore.h"

#include <algorithm>

namespace timeschedule {

namespace {

// Stored spans may hold any integer; differences are taken wide.
qint64 distance(int a, int b)
{
    const qint64 d = qint64(a) - qint64(b);
    return d < 0 ? -d : d;
}

// Both ends count as inside, so a pointer exactly on the end minute still finds the span.
bool holds(const ScheduleSpan &span, int m)
{
    return span.Begin <= m && m <= span.End;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

Geometry::Geometry(int width) : width_(std::max(width, 0))
{
    // Pixels that do not divide into 24 hours go to the left margin, so the band ends exactly at
    // right(). Width 704 gives rest 8, left 32 and 27 pixels per hour, and 32 + 24 * 27 = 680 =
    // 704 - 24.
    const int rest = width_ % 24;
    left_ = rest + 24;
    // Below 48 pixels the formula goes negative; such a row has no band.
    hour_ = std::max(0, (width_ - rest - 48) / 24);
}

int Geometry::offset(int minutes) const
{
    const int d = clipMinute(minutes);
    // Whole hours are multiplied out first, so they fall exactly on the hour ticks; only the rest
    // is rounded down. At 27 pixels per hour, 90 minutes gives 27 + 13 = 40.
    return (d / 60) * hour_ + ((d % 60) * hour_) / 60;
}

int Geometry::minuteAt(int x) const
{
    if (!hasBand()) {
        return 0;
    }
    const int a = x - left_;
    // Rounds down, so a trip through pixels can lose minutes: at 27 pixels per hour, pixel 40
    // gives 60 + 28 = 88, not 90.
    return (a / hour_) * 60 + ((a % hour_) * 60) / hour_;
}

int clipMinute(int minute)
{
    return std::clamp(minute, 0, kDayMinutes);
}

int hitTest(const QList<ScheduleSpan> &spans, int m, Part *part)
{
    for (int i = 0; i < spans.size(); ++i) {
        const ScheduleSpan &span = spans.at(i);
        // On a span shorter than the tolerance the end wins: minute 101 on 100-104 is near both
        // edges and takes the end, so the span can be pulled longer.
        if (distance(span.End, m) <= kEdgeTolerance) {
            *part = Part::EndEdge;
        } else if (distance(span.Begin, m) <= kEdgeTolerance) {
            *part = Part::BeginEdge;
        } else if (holds(span, m)) {
            *part = Part::Body;
        } else {
            continue;
        }
        return i;
    }
    *part = Part::None;
    return -1;
}

int spanAt(const QList<ScheduleSpan> &spans, int m)
{
    for (int i = 0; i < spans.size(); ++i) {
        if (holds(spans.at(i), m)) {
            return i;
        }
    }
    return -1;
}

bool nearEdge(const QList<ScheduleSpan> &spans, int m)
{
    for (const ScheduleSpan &span : spans) {
        if (distance(span.End, m) <= kEdgeTolerance || distance(span.Begin, m) <= kEdgeTolerance) {
            return true;
        }
    }
    return false;
}

void mergeSpan(QList<ScheduleSpan> &spans, ScheduleSpan s)
{
    for (int i = 0; i < spans.size();) {
        const ScheduleSpan t = spans.at(i);
        // Touching counts as overlap: 110-200 merged into 60-120 and 200-300 grows to 60-200, then
        // to 60-300. One pass is enough when the listed spans are apart from each other, since the
        // union then reaches no span that was already passed over.
        if (s.Begin <= t.End && s.End >= t.Begin) {
            s.Begin = std::min(s.Begin, t.Begin);
            s.End = std::max(s.End, t.End);
            // The index stays, because the next span slides into this place.
            spans.removeAt(i);
        } else {
            ++i;
        }
    }
    // A stored span beyond the day may have widened the union; what the row
    // hands back stays inside the day.
    s.Begin = clipMinute(s.Begin);
    s.End = clipMinute(s.End);
    spans.append(s);
    // This is how a plain click on an empty place leaves nothing behind, and how a span dragged
    // down to no length is deleted.
    spans.erase(std::remove_if(spans.begin(), spans.end(),
                               [](const ScheduleSpan &span) { return qint64(span.End) - span.Begin <= 0; }),
                spans.end());
}

QString spanText(const ScheduleSpan &span)
{
    const int begin = clipMinute(span.Begin);
    const int end = clipMinute(span.End);
    // 510 to 1440 reads "08:30-24:00".
    return QStringLiteral("%1:%2-%3:%4")
        .arg(twoDigits(begin / 60), twoDigits(begin % 60), twoDigits(end / 60), twoDigits(end % 60));
}

Cursor Drag::press(const Geometry &geometry, int x)
{
    if (!geometry.inBand(x)) {
        return Cursor::Keep;
    }
    const int m = geometry.minuteAt(x);
    // Assumes a new span starting at m; the hit test below replaces that when an existing span is
    // under the pointer.
    mode_ = NewSpan;
    held_ = ScheduleSpan{m, m};
    anchor_ = m;
    last_ = m;
    Part part = Part::None;
    const int taken = hitTest(spans, m, &part);
    if (taken < 0) {
        return Cursor::Keep;
    }
    // Taken out of the list so that the merge on release does not join the span with its own old
    // position.
    held_ = spans.takeAt(taken);
    // Held spans are worked on inside the day, whatever was stored.
    held_.Begin = clipMinute(held_.Begin);
    held_.End = clipMinute(held_.End);
    switch (part) {
    case Part::EndEdge:
        mode_ = EndEdge;
        return Cursor::SizeHor;
    case Part::BeginEdge:
        mode_ = BeginEdge;
        return Cursor::SizeHor;
    default:
        mode_ = Move;
        return Cursor::OpenHand;
    }
}

Cursor Drag::move(const Geometry &geometry, int x)
{
    if (!geometry.inBand(x)) {
        return Cursor::Reset;
    }
    const int m = geometry.minuteAt(x);
    switch (mode_) {
    case Idle:
        return nearEdge(spans, m) ? Cursor::SizeHor : Cursor::Reset;
    case NewSpan:
        // A new span grows only to the right of the press: from 600, a pointer at 540 gives
        // 600-600.
        held_ = ScheduleSpan{anchor_, std::max(anchor_, m)};
        return Cursor::Keep;
    case Move: {
        const int d = m - last_;
        // A step that would push either end out of the day is skipped whole, which keeps the
        // length. The last position still advances, so the span moves again once the pointer turns
        // back.
        if (held_.Begin + d >= 0 && held_.End + d <= kDayMinutes) {
            held_.Begin += d;
            held_.End += d;
        }
        last_ = m;
        return Cursor::Keep;
    }
    case BeginEdge:
        // Each edge stops at the opposite one, so a resize cannot turn the span inside out.
        held_.Begin = std::min(m, held_.End);
        return Cursor::SizeHor;
    case EndEdge:
        held_.End = std::max(m, held_.Begin);
        return Cursor::SizeHor;
    }
    return Cursor::Keep;
}

bool Drag::release()
{
    if (mode_ == Idle) {
        return false;
    }
    mergeSpan(spans, held_);
    mode_ = Idle;
    return true;
}

}  // namespace timeschedule
