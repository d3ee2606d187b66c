// One weekday row of the schedule grid offscreen: its integer band, the
// span list that mouse scripts leave behind, what it paints, and the span
// editor opened by a double-click.
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <climits>

#include "testgui/helpertest.h"
#include "testgui/pixel_checks.h"
#include "timeschedule_testing.h"

namespace {

using scheduletest::EditorDriver;
using scheduletest::moveTo;
using scheduletest::xFor;
using timeschedule::Geometry;
using Spans = QList<ScheduleSpan>;

// The red channel tells text from the rest: 0xee for the text against 0x24 for the band and 0x23
// for the spans. bright() relies on this, so new colours here must keep the band and spans below
// its 0x90 threshold and the text well above it.
const QColor kBand(QStringLiteral("#24344c"));
const QColor kText(QStringLiteral("#eeeeee"));
const QColor kSpan(QStringLiteral("#2364a5"));

// Anti-aliased text over the dark band or the spans is the only bright paint.
bool bright(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).red() > 0x90;
}

struct AppFirst {
    AppFirst() { helpertest::ensureApp(); }
};

// A shown row with fixed colours. The application comes in through the base, which is constructed
// before the widget member. At the default width of 704 an hour is 27 px, so one pixel covers a
// little over two minutes.
struct Row : AppFirst {
    explicit Row(int width = 704)
    {
        row.resize(width, 94);
        row.setBgColor(kBand);
        row.setTextColor(kText);
        row.setSpanColor(kSpan);
        // Dark behind the band too, so only text is bright.
        QPalette dark = row.palette();
        dark.setColor(QPalette::Window, Qt::black);
        row.setPalette(dark);
        row.setAutoFillBackground(true);
        row.show();
    }
    void load(const Spans &spans)
    {
        for (const ScheduleSpan &span : spans) {
            // Appending does not merge, so overlapping or out-of-range spans stay in the list as
            // given until a mouse action touches them.
            row.appendTimeSpan(span.Begin, span.End);
        }
    }
    QPoint at(int minute) const
    {
        const int x = xFor(row.width(), minute);
        // Not every minute has a column of its own on a narrow row. At 704 px minute 750 falls
        // halfway through the column that reads as 748, so a script using 750 needs a wider row.
        EXPECT_GE(x, 0) << "no pixel of minute " << minute << " at width " << row.width();
        return QPoint(x, row.height() / 2);
    }
    TimeSchedule row;
};

TEST(TimeScheduleGeometry, IntegerBandAtSeveralWidths)
{
    struct Case {
        int width, left, hour, right, lastButOneMinute;
    };
    // In each case left + 24 * hour = right, with 24 px free on the right: for 704 px, 32 + 24 *
    // 27 = 680. The last value is the minute one pixel before the end: 647 px * 60 / 27 = 1437.8,
    // truncated to 1437.
    const Case cases[] = {
        {704, 32, 27, 680, 1437},
        {600, 24, 23, 576, 1437},
        {1000, 40, 39, 976, 1438},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const Geometry geometry(c.width);
        EXPECT_EQ(geometry.left(), c.left);
        EXPECT_EQ(geometry.hourWidth(), c.hour);
        EXPECT_EQ(geometry.right(), c.right);
        EXPECT_EQ(geometry.xOf(0), c.left);
        EXPECT_EQ(geometry.xOf(1440), c.right);
        EXPECT_EQ(geometry.minuteAt(c.left), 0);
        EXPECT_EQ(geometry.minuteAt(c.right), 1440);
        EXPECT_EQ(geometry.minuteAt(c.right - 1), c.lastButOneMinute);
        EXPECT_FALSE(geometry.inBand(c.left - 1));
        EXPECT_FALSE(geometry.inBand(c.right + 1));
        int previous = -1;
        for (int x = c.left; x <= c.right; ++x) {
            const int m = geometry.minuteAt(x);
            // Minutes must rise strictly from column to column, which holds because an hour is at
            // most 60 px wide at these widths.
            ASSERT_GT(m, previous) << x;
            ASSERT_LE(m, 1440) << x;
            ASSERT_TRUE(m < 1440 || x == c.right) << x;
            // Both ways truncate: back to the same or the previous column.
            const int back = geometry.xOf(m);
            // One pixel into the 704 px band is minute 2 (60 / 27 = 2.2), and minute 2 is 0.9 px,
            // which truncates to the column before.
            ASSERT_TRUE(back == x || back == x - 1) << x;
            previous = m;
        }
        for (int m = 0; m <= 1440; ++m) {
            // A round trip through pixels may lose minutes but never gains them: at 704 px minute
            // 750 comes back as 748.
            ASSERT_LE(geometry.minuteAt(geometry.xOf(m)), m) << m;
        }
    }
    EXPECT_EQ(Geometry(704).minuteAt(679), 1437);
    // Too narrow for an hour cell: no band, no press.
    EXPECT_FALSE(Geometry(60).inBand(Geometry(60).left()));
    for (int width : {0, 10, 47}) {
        EXPECT_EQ(Geometry(width).hourWidth(), 0) << width;
        // With no hour width the whole day collapses onto the left edge, so positions stay defined
        // for a row that has no band.
        EXPECT_EQ(Geometry(width).xOf(1440), Geometry(width).left()) << width;
    }
}

// Steps are given in minutes and turned into pixels by Row::at(), so a script reads the same at
// any width.
struct Step {
    enum Kind { Press, Move, Release } kind;
    int minute;
};

// The expected list is compared in order, because a span that was taken or newly drawn goes to the
// end of the list.
struct Script {
    const char *name;
    int width;
    Spans loaded;
    std::vector<Step> steps;
    Spans expected;
};

// Each script presses, moves and releases on a fresh row and then compares the whole list. What
// the press hits decides the action: a spot near an edge resizes, the inside of a span moves it,
// and empty band starts a new span.
TEST(TimeScheduleMouse, ScriptsLeaveTheseSpans)
{
    using S = Step;
    // A dragged edge goes to the pointer itself: pressing at 604 and moving to 700 ends the span
    // at 700, not 696. A moved span shifts by the distance dragged, and is refused rather than cut
    // when it would leave the day: 1200 to 1400 moved by 60 would end at 1460. In the one-pass
    // case 600 to 700 becomes 400 to 500; 100 to 200 does not touch that and is passed over, then
    // 150 to 400 does and the union grows to 150 to 500, but the earlier span is not looked at
    // again.
    const Script scripts[] = {
        {"click without a move adds nothing", 704, {}, {{S::Press, 600}, {S::Release, 600}}, {}},
        {"dragging left of the press draws nothing",
         704,
         {},
         {{S::Press, 600}, {S::Move, 500}, {S::Release, 500}},
         {}},
        {"08:00 to 12:30 on a row of one pixel a minute",
         1488,
         {},
         {{S::Press, 480}, {S::Move, 600}, {S::Move, 750}, {S::Release, 750}},
         {{480, 750}}},
        {"08:00 to 12:28 on 704 px", 704, {}, {{S::Press, 480}, {S::Move, 748}, {S::Release, 748}}, {{480, 748}}},
        {"a begin edge dragged past the end removes the span",
         704,
         {{480, 600}},
         {{S::Press, 480}, {S::Move, 700}, {S::Release, 700}},
         {}},
        {"an end edge dragged onto the begin removes the span",
         704,
         {{480, 600}},
         {{S::Press, 600}, {S::Move, 300}, {S::Release, 300}},
         {}},
        {"a new span touching one merges at the end of the list",
         704,
         {{600, 720}, {1000, 1100}},
         {{S::Press, 480}, {S::Move, 600}, {S::Release, 600}},
         {{1000, 1100}, {480, 720}}},
        {"a new span over two merges with both",
         704,
         {{300, 400}, {500, 600}, {1000, 1100}},
         {{S::Press, 200}, {S::Move, 700}, {S::Release, 700}},
         {{1000, 1100}, {200, 700}}},
        {"a move that would cross 24:00 leaves the span",
         704,
         {{1200, 1400}},
         {{S::Press, 1300}, {S::Move, 1360}, {S::Release, 1360}},
         {{1200, 1400}}},
        {"a move that would cross 00:00 leaves the span",
         704,
         {{60, 200}},
         {{S::Press, 100}, {S::Move, 0}, {S::Release, 0}},
         {{60, 200}}},
        {"a move keeps the length",
         704,
         {{1200, 1400}},
         {{S::Press, 1300}, {S::Move, 1320}, {S::Release, 1320}},
         {{1220, 1420}}},
        {"a press 4 minutes past the end resizes",
         704,
         {{480, 600}},
         {{S::Press, 604}, {S::Move, 700}, {S::Release, 700}},
         {{480, 700}}},
        {"a press 3 minutes before the begin resizes",
         704,
         {{480, 600}},
         {{S::Press, 477}, {S::Move, 420}, {S::Release, 420}},
         {{420, 600}}},
        {"at 60 the first span's end edge wins",
         704,
         {{0, 60}, {60, 120}},
         {{S::Press, 60}, {S::Move, 20}, {S::Release, 20}},
         {{60, 120}, {0, 20}}},
        {"loaded overlapping spans stay apart",
         704,
         {{100, 300}, {200, 400}},
         {{S::Press, 1000}, {S::Release, 1000}},
         {{100, 300}, {200, 400}}},
        {"an earlier span over the grown union stays (one pass)",
         704,
         {{100, 200}, {150, 400}, {600, 700}},
         {{S::Press, 640}, {S::Move, 440}, {S::Release, 440}},
         {{100, 200}, {150, 500}}},
        {"an edited span moves to the end",
         704,
         {{100, 200}, {600, 700}},
         {{S::Press, 160}, {S::Move, 180}, {S::Release, 180}},
         {{600, 700}, {120, 220}}},
    };
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name);
        // A new row for each script, so no spans or drag state carry over.
        Row r(script.width);
        r.load(script.loaded);
        for (const Step &step : script.steps) {
            const QPoint pos = r.at(step.minute);
            switch (step.kind) {
            case Step::Press:
                QTest::mousePress(&r.row, Qt::LeftButton, Qt::NoModifier, pos);
                break;
            case Step::Move:
                moveTo(&r.row, pos.x(), true);
                break;
            case Step::Release:
                QTest::mouseRelease(&r.row, Qt::LeftButton, Qt::NoModifier, pos);
                break;
            }
        }
        EXPECT_EQ(r.row.getTimeSpans(), script.expected);
    }
}

// Near an edge the resize cursor shows while hovering, but inside a span the hand appears only
// during the press and goes away on release.
TEST(TimeScheduleMouse, CursorFollowsWhatAPressWouldTake)
{
    Row r;
    r.load({{480, 600}});
    // Minute 604 is outside the span yet close enough to its end at 600 to count as the edge.
    moveTo(&r.row, r.at(604).x(), false);
    EXPECT_EQ(r.row.cursor().shape(), Qt::SizeHorCursor);
    moveTo(&r.row, r.at(540).x(), false);
    EXPECT_EQ(r.row.cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(&r.row, Qt::LeftButton, Qt::NoModifier, r.at(540));
    EXPECT_EQ(r.row.cursor().shape(), Qt::OpenHandCursor);
    QTest::mouseRelease(&r.row, Qt::LeftButton, Qt::NoModifier, r.at(540));
    EXPECT_EQ(r.row.cursor().shape(), Qt::ArrowCursor);
    // Outside the band nothing is taken.
    QTest::mousePress(&r.row, Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
    QTest::mouseRelease(&r.row, Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
    EXPECT_EQ(r.row.getTimeSpans(), (Spans{{480, 600}}));
}

// Leftmost and rightmost bright columns in the rows above the tick labels.
QPair<int, int> tipColumns(const QImage &image, int rows)
{
    // With no bright pixel the result is {INT_MAX, -1}, so last < first means that nothing was
    // found.
    int first = INT_MAX;
    int last = -1;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (bright(image, x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

TEST(TimeSchedulePaint, TipCentredOverItsSpan)
{
    struct Case {
        ScheduleSpan span;
        int hover;
        const char *text;
    };
    const Case cases[] = {
        {{480, 750}, 600, "08:00-12:30"},
        {{1320, 1440}, 1380, "22:00-24:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Row r;
        r.load({c.span});
        moveTo(&r.row, r.at(c.hover).x(), false);
        ASSERT_EQ(r.row.tipText(), QString::fromLatin1(c.text));
        const QImage image = r.row.grab().toImage();
        const QFontMetrics metrics(r.row.font());
        // The scan covers only the top strip where the tip is drawn; further down the hour labels
        // would widen the result.
        const QPair<int, int> columns = tipColumns(image, metrics.height() + metrics.descent());
        // Stops before the arithmetic below when no tip was painted, as INT_MAX would make it
        // meaningless.
        ASSERT_GE(columns.second, columns.first);
        const Geometry geometry(r.row.width());
        // For 22:00 to 24:00 the begin is at 32 + 22 * 27 = 626 and the span is 54 px wide, so the
        // centre is 626 + 27 = 653.
        const int centre = geometry.xOf(c.span.Begin) + geometry.offset(c.span.End - c.span.Begin) / 2;
        // The tolerance is needed because glyphs do not fill their advance width and faint
        // anti-aliased edges stay below the threshold.
        EXPECT_NEAR((columns.first + columns.second) / 2.0, centre, 3.0);
        EXPECT_NEAR(columns.second - columns.first + 1, metrics.horizontalAdvance(r.row.tipText()), 4);

        // Leaving clears it.
        QEvent leave(QEvent::Leave);
        // The leave event is sent directly, so the result does not depend on where the real
        // pointer is.
        QApplication::sendEvent(&r.row, &leave);
        EXPECT_TRUE(r.row.tipText().isEmpty());
        const QPair<int, int> after = tipColumns(r.row.grab().toImage(), metrics.height() + metrics.descent());
        EXPECT_EQ(after.second, -1);
    }
}

TEST(TimeSchedulePaint, TicksAndEvenHourLabels)
{
    Row r;
    const QImage image = r.row.grab().toImage();
    const Geometry geometry(r.row.width());
    const int h = r.row.height();
    // The bottom row: exactly the 25 tick columns in the text colour.
    int ticks = 0;
    for (int x = 0; x < image.width(); ++x) {
        ticks += image.pixelColor(x, h - 1).rgb() == kText.rgb() ? 1 : 0;
    }
    // A day of 24 hours has 25 boundaries, as both 00:00 and 24:00 get a tick.
    EXPECT_EQ(ticks, 25);
    const int labelBottom = h - 10;
    // The labels stand on a baseline 10 px above the bottom, clear of the ticks, so the rows
    // scanned here hold label text and no tick pixels.
    const int labelTop = labelBottom - QFontMetrics(r.row.font()).ascent();
    for (int i = 0; i <= 24; ++i) {
        SCOPED_TRACE(i);
        const int x = geometry.left() + i * geometry.hourWidth();
        EXPECT_EQ(image.pixelColor(x, h - 1).rgb(), kText.rgb());
        // Between the short and the long tick height only even hours reach.
        EXPECT_EQ(image.pixelColor(x, h - 8).rgb() == kText.rgb(), i % 2 == 0);
        int labelPixels = 0;
        for (int y = labelTop; y < labelBottom; ++y) {
            // Seven columns around the tick are enough to meet a centred label, and narrow enough
            // not to reach the labels of the neighbouring hours 27 px away.
            for (int dx = -3; dx <= 3; ++dx) {
                labelPixels += bright(image, x + dx, y) ? 1 : 0;
            }
        }
        if (i % 2 == 0) {
            EXPECT_GT(labelPixels, 0);
        } else {
            EXPECT_EQ(labelPixels, 0);
        }
    }
    // The band is painted from L to W - 24 only.
    EXPECT_EQ(image.pixelColor(geometry.left(), 40).rgb(), kBand.rgb());
    // The column at right() itself carries the last tick, so the band colour is read one pixel
    // before it.
    EXPECT_EQ(image.pixelColor(geometry.right() - 1, 40).rgb(), kBand.rgb());
    EXPECT_NE(image.pixelColor(geometry.right() + 2, 40).rgb(), kBand.rgb());
    EXPECT_NE(image.pixelColor(geometry.left() - 2, 40).rgb(), kBand.rgb());
}

TEST(TimeSchedulePaint, StoredNonsenseStaysInTheBand)
{
    Row r;
    // Covers a begin before the day, a span wholly after it, a reversed one, one whose length does
    // not fit in an int, and one running past midnight.
    r.load({{-500, 100}, {2000, 3000}, {900, 800}, {INT_MIN, INT_MAX}, {1400, 5000}});
    for (int i = 0; i < 3000; ++i) {
        // Begins run from -30 to 1469 and ends from 0 to 1599 at different rates, which mixes
        // ordinary, reversed and out-of-day spans in one long list.
        r.row.appendTimeSpan(i % 1500 - 30, (i * 7) % 1600);
    }
    const QImage image = r.row.grab().toImage();
    const Geometry geometry(r.row.width());
    // Both left() and right() belong to the allowed area, hence the + 1 in the width. The height
    // is the full row, so only horizontal overflow is counted.
    EXPECT_EQ(helpertest::countPixelsOutside(image, QRect(geometry.left(), 0, geometry.right() - geometry.left() + 1,
                                                          r.row.height()),
                                             kSpan),
              0);
    // Hovering over one shows it cut to the day; a click hands it back inside it.
    Row small;
    small.load({{-500, 100}, {1400, 5000}});
    moveTo(&small.row, small.at(40).x(), false);
    EXPECT_EQ(small.row.tipText(), QStringLiteral("00:00-01:40"));
    QTest::mouseClick(&small.row, Qt::LeftButton, Qt::NoModifier, small.at(40));
    QTest::mouseClick(&small.row, Qt::LeftButton, Qt::NoModifier, small.at(1420));
    // Each click takes a span, cuts it to the day and puts it last. The first leaves {1400, 5000},
    // {0, 100}; the second turns the other into {1400, 1440} and moves it behind, which restores
    // the original order.
    EXPECT_EQ(small.row.getTimeSpans(), (Spans{{0, 100}, {1400, 1440}}));
}

// Sends a full click before the double-click event, as a user's double click does. That first
// click already acts on the row, so the tests must expect its reordering.
void doubleClick(Row &r, int minute)
{
    const QPoint pos = r.at(minute);
    QTest::mouseClick(&r.row, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(&r.row, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(&r.row, Qt::LeftButton, Qt::NoModifier, pos);
}

TEST(TimeScheduleEditor, DoubleClickOutsideEverySpanOpensNothing)
{
    Row r;
    r.load({{480, 600}});
    // Rejects any editor that does open, so a wrong result shows up in the count below and no
    // dialog is left waiting.
    EditorDriver driver([](ScheduleEdit *editor) { editor->reject(); });
    doubleClick(r, 900);
    EXPECT_EQ(driver.opened, 0);
    // An editor created as a child but never handed to the driver would be found here.
    EXPECT_EQ(r.row.findChild<ScheduleEdit *>(), nullptr);
    EXPECT_EQ(r.row.getTimeSpans(), (Spans{{480, 600}}));
}

// Each case opens the editor on 480 to 720, records what it shows and where it stands, then
// performs one action. Only Save and Delete may change the times; the other two edit a box first,
// to prove that the edit is dropped.
TEST(TimeScheduleEditor, OpensAboveTheSpanAndActs)
{
    struct Case {
        const char *name;
        std::function<void(ScheduleEdit *)> act;
        Spans expected;
    };
    // The boxes and buttons are found by object name, so renaming one in the editor's form breaks
    // these cases.
    auto box = [](ScheduleEdit *editor, const char *name) {
        return editor->findChild<QComboBox *>(QString::fromLatin1(name));
    };
    auto button = [](ScheduleEdit *editor, const char *name) {
        return editor->findChild<QPushButton *>(QString::fromLatin1(name));
    };
    // Index 14 in the end hour box with the first minute entry gives 900, which is 15:00, so the
    // index is not the hour itself. Saving 480 to 900 then swallows 800 to 900, leaving one span.
    const Case cases[] = {
        {"Save merges the new times",
         [&](ScheduleEdit *editor) {
             box(editor, "comboBoxEndHour")->setCurrentIndex(14);
             box(editor, "comboBoxEndMinute")->setCurrentIndex(0);
             button(editor, "btnSave")->click();
         },
         {{480, 900}}},
        {"Delete removes the span", [&](ScheduleEdit *editor) { button(editor, "btnDelete")->click(); },
         {{800, 900}}},
        {"close changes nothing",
         [&](ScheduleEdit *editor) {
             box(editor, "comboBoxEndHour")->setCurrentIndex(14);
             button(editor, "btnMenuClose")->click();
         },
         {{800, 900}, {480, 720}}},
        {"Escape changes nothing",
         [&](ScheduleEdit *editor) {
             box(editor, "comboBoxBeginHour")->setCurrentIndex(2);
             QTest::keyClick(editor, Qt::Key_Escape);
         },
         {{800, 900}, {480, 720}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Row r;
        r.load({{480, 720}, {800, 900}});
        // These are filled in while the editor is open and checked after it has closed, when its
        // widgets can no longer be relied on.
        QRect placed;
        QString shownBegin;
        QString shownEnd;
        EditorDriver driver([&](ScheduleEdit *editor) {
            placed = editor->frameGeometry();
            shownBegin = box(editor, "comboBoxBeginHour")->currentText() + QLatin1Char(':') +
                         box(editor, "comboBoxBeginMinute")->currentText();
            shownEnd = box(editor, "comboBoxEndHour")->currentText() + QLatin1Char(':') +
                       box(editor, "comboBoxEndMinute")->currentText();
            // Comes last in the callback because the action closes the editor, and everything has
            // to be read before that.
            c.act(editor);
        });
        doubleClick(r, 600);
        // Without an opened editor the recorded values are still empty and the checks below would
        // mean nothing.
        ASSERT_EQ(driver.opened, 1);
        EXPECT_EQ(shownBegin, QStringLiteral("08:00"));
        EXPECT_EQ(shownEnd, QStringLiteral("12:00"));
        const Geometry geometry(r.row.width());
        const QPoint rowTop = r.row.mapToGlobal(QPoint(0, 0));
        // The callout's point (middle of its bottom edge) is at the span's
        // centre, 30 px above the row.
        EXPECT_EQ(placed.bottom() + 1, rowTop.y() - 30);
        // For this row the centre is 248 + 108 / 2 = 302 px from its left side: 480 minutes are
        // 216 px past the band start at 32, and 240 minutes are 108 px.
        EXPECT_EQ(placed.left() + placed.width() / 2,
                  rowTop.x() + geometry.xOf(480) + geometry.offset(720 - 480) / 2);
        // The click before the double-click already put the span last.
        EXPECT_EQ(r.row.getTimeSpans(), c.expected);
    }
}

}  // namespace
