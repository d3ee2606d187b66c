#ifndef TIMESCHEDULECORE_H
#define TIMESCHEDULECORE_H

// The arithmetic behind one weekday row of the schedule grid, kept apart
// from painting and Qt input so that it can be driven alone: the integer
// band geometry, hit tests on the span list, the one-pass merge, and the
// press/move/release drag that edits the list.

#include <QList>
#include <QString>

#include "db/configrecords.h"

using ScheduleSpan = RecordTimeSpan;

namespace timeschedule {

constexpr int kDayMinutes = 1440;
constexpr int kEdgeTolerance = 5;  // minutes, not pixels
constexpr int kRightMargin = 24;

// The 24-hour band of a row W pixels wide.
class Geometry
{
public:
    explicit Geometry(int width);

    int left() const { return left_; }
    int right() const { return width_ - kRightMargin; }
    int hourWidth() const { return hour_; }
    // A row too narrow for one pixel per hour has no band.
    bool hasBand() const { return hour_ > 0; }
    bool inBand(int x) const { return hasBand() && x >= left_ && x <= right(); }

    // Pixels of a duration; durations are clipped to one day first.
    int offset(int minutes) const;
    int xOf(int minute) const { return left_ + offset(minute); }
    // The minute under x: 0..1440 inside the band; callers that need a
    // minute of the day test the band first.
    int minuteAt(int x) const;

private:
    int width_;
    int left_;
    int hour_;
};

int clipMinute(int minute);

enum class Part { None = 0, Body = 2, BeginEdge = 3, EndEdge = 4 };

// The first span (list order) that a press at minute m takes, and how; the
// end edge is tested before the begin edge, then the body.
int hitTest(const QList<ScheduleSpan> &spans, int m, Part *part);
// The first span holding m, or -1.
int spanAt(const QList<ScheduleSpan> &spans, int m);
// Whether some span has an edge within the tolerance of m.
bool nearEdge(const QList<ScheduleSpan> &spans, int m);

// Folds s into the list in one pass: every span that overlaps or touches
// the growing union leaves and widens it; the union, clipped to the day,
// goes to the end; spans of no length disappear.
void mergeSpan(QList<ScheduleSpan> &spans, ScheduleSpan s);

// "hh:mm-hh:mm" of a span.
QString spanText(const ScheduleSpan &span);

enum class Cursor { Keep, Reset, SizeHor, OpenHand };

// The drag state of one row.
class Drag
{
public:
    enum Mode { Idle = 0, NewSpan = 1, Move = 2, BeginEdge = 3, EndEdge = 4 };

    QList<ScheduleSpan> spans;

    Mode mode() const { return mode_; }
    const ScheduleSpan &held() const { return held_; }

    // The cursor each step asks for; press outside the band does nothing.
    Cursor press(const Geometry &geometry, int x);
    Cursor move(const Geometry &geometry, int x);
    // Merges the held span when a drag runs; true when one ran.
    bool release();
    void cancel() { mode_ = Idle; }

private:
    Mode mode_ = Idle;
    ScheduleSpan held_;
    int anchor_ = 0;
    int last_ = 0;
};

}  // namespace timeschedule

#endif  // TIMESCHEDULECORE_H
