/*
 * Exercises a TimeBarPlot, a single strip of time bars with one cursor, through mouse, wheel and
 * leave events and through its setters. Results are read from the inner QCustomPlot, from the
 * cursor signal and from grabbed images. The x axis holds seconds of a day and is corrected by a
 * range guard on each change; the y axis runs from 0 to 4 and must stay fixed under drag and
 * wheel. The fixture enables drag and zoom, shows the widget and replots before a test computes
 * pixels. The bar tests also rely on changes becoming visible only with a replot.
 */
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include "offscreen_application.h"
#include "testgui/pixel_checks.h"
#include "support/mouseevents.h"
#include "timebarplot.h"

namespace {

using varnel_test::sendMouse;

class TimeBarPlotTest : public ::testing::Test
{
protected:
    // The height of 4 puts y = 2 in the middle of the strip, which is where the helpers below
    // click and hover. The final replot lays out the axis rectangle that coordToPixel depends on.
    void SetUp() override
    {
        plot.resize(900, 200);
        plot.setDragEnabled(true);
        plot.setZoomEnabled(true);
        plot.setYAxisHeight(4);
        plot.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
        qcp = plot.findChild<QCustomPlot *>();
        ASSERT_NE(qcp, nullptr);
        plot.replot();
    }

    QCPRange xRange() const { return qcp->xAxis->range(); }
    // Gives whole pixels, so an expected cursor value has to be taken back from the pixel with
    // pixelToCoord.
    QPoint pixelAt(double x, double y = 2.0) const
    {
        return QPointF(qcp->xAxis->coordToPixel(x), qcp->yAxis->coordToPixel(y)).toPoint();
    }
    QCPItemText *hoverText() const { return qcp->findChild<QCPItemText *>(); }
    // Picks the hover line by its pen style, so that another straight line in the plot is not
    // mistaken for it. Returns null if no line has that style.
    QCPItemStraightLine *hoverLine() const
    {
        for (QCPItemStraightLine *line : qcp->findChildren<QCPItemStraightLine *>())
            if (line->pen().style() == Qt::DashDotDotLine)
                return line;
        return nullptr;
    }
    // Keeps the fractional pixel position, unlike pixelAt, so that the time under the mouse
    // matches x closely. No button is held, which makes the move a hover and not a drag.
    void hoverAt(double x)
    {
        const QPointF pos(qcp->xAxis->coordToPixel(x), qcp->yAxis->coordToPixel(2.0));
        sendMouse(qcp, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    }

    TimeBarPlot plot;
    QCustomPlot *qcp = nullptr;
};

TEST_F(TimeBarPlotTest, StartsOnTheWholeDay)
{
    EXPECT_DOUBLE_EQ(xRange().lower, 0.0);
    EXPECT_DOUBLE_EQ(xRange().upper, 86400.0);
    EXPECT_FALSE(qcp->yAxis->visible());
    EXPECT_DOUBLE_EQ(qcp->yAxis->range().upper, 4.0);
    auto ticker = qcp->xAxis->ticker().dynamicCast<QCPAxisTickerTime>();
    ASSERT_FALSE(ticker.isNull());
    EXPECT_EQ(ticker->timeFormat(), QStringLiteral("%h:%m:%s"));
    EXPECT_EQ(ticker->tickCount(), 6);
}

// One request to the range guard: the range shown before, the range asked for and the one that
// must result. The start range has to be acceptable itself, as it is what a refused request falls
// back to.
struct RangeCase {
    const char *name;
    QCPRange start;
    QCPRange requested;
    QCPRange expected;
};

TEST_F(TimeBarPlotTest, RangeGuardKeepsTheViewInsideTheDay)
{
    // Clipping to the day comes before the length check. For example 86390 to 86500 is cut to
    // 86390 to 86400, which leaves 10 seconds, so the earlier 1000 to 5000 stays; 82000 to 88000
    // is cut to 82000 to 86400 and is still long enough.
    const RangeCase cases[] = {
        {"span of 30 s keeps the previous range", {1000, 5000}, {2000, 2030}, {1000, 5000}},
        {"span of 31 s is accepted", {1000, 5000}, {2000, 2031}, {2000, 2031}},
        {"pan before midnight starts at 0", {1000, 5000}, {-1000, 3000}, {0, 3000}},
        {"pan past midnight is clipped", {80000, 86000}, {82000, 88000}, {82000, 86400}},
        {"zoom out beyond the day is clipped on both sides", {1000, 5000}, {-10, 90000}, {0, 86400}},
        {"clipping that leaves 30 s or less keeps the previous range", {1000, 5000}, {86390, 86500}, {1000, 5000}},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        qcp->xAxis->setRange(c.start);
        // Checks that the start range was accepted, since the expectations below mean nothing
        // otherwise.
        ASSERT_DOUBLE_EQ(xRange().lower, c.start.lower);
        qcp->xAxis->setRange(c.requested);
        EXPECT_DOUBLE_EQ(xRange().lower, c.expected.lower);
        EXPECT_DOUBLE_EQ(xRange().upper, c.expected.upper);
    }
    plot.resetShowRange();
    EXPECT_DOUBLE_EQ(xRange().lower, 0.0);
    EXPECT_DOUBLE_EQ(xRange().upper, 86400.0);
}

TEST_F(TimeBarPlotTest, ClickMovesTheCursorAndReportsIt)
{
    QSignalSpy spy(&plot, &TimeBarPlot::sig_cursorValueChanged);
    const QPoint at = pixelAt(30000);
    // The click is on a whole pixel, so the time to expect is that pixel's and not exactly 30000.
    const double expected = qcp->xAxis->pixelToCoord(at.x());

    QTest::mousePress(qcp, Qt::LeftButton, Qt::NoModifier, at);
    // This is the mouse pointer's shape, not the time cursor: a closed hand from press to release,
    // then the arrow again.
    EXPECT_EQ(plot.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(qcp, Qt::LeftButton, Qt::NoModifier, at);

    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), expected);
    EXPECT_DOUBLE_EQ(plot.getCursorValue(), expected);
    EXPECT_EQ(plot.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TimeBarPlotTest, DragPansWithoutMovingTheCursor)
{
    // Leaves room before the view, so the guard does not clip the pan at midnight.
    qcp->xAxis->setRange(10000, 20000);
    plot.setCursorValue(15000);
    QSignalSpy spy(&plot, &TimeBarPlot::sig_cursorValueChanged);
    const QPoint at = pixelAt(15000);
    const double yLower = qcp->yAxis->range().lower;
    const double yUpper = qcp->yAxis->range().upper;

    QTest::mousePress(qcp, Qt::LeftButton, Qt::NoModifier, at);
    // One pixel to the right and well down: only the horizontal part may pan.
    const QPoint to = at + QPoint(1, 20);
    sendMouse(qcp, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(qcp, Qt::LeftButton, Qt::NoModifier, to);

    EXPECT_EQ(spy.count(), 0);
    EXPECT_DOUBLE_EQ(plot.getCursorValue(), 15000.0);
    // Moving right shows earlier times. Both ends shift by the same amount, so the width stays at
    // 10000 within rounding.
    EXPECT_LT(xRange().lower, 10000.0);
    EXPECT_NEAR(xRange().size(), 10000.0, 1e-6);
    EXPECT_DOUBLE_EQ(qcp->yAxis->range().lower, yLower);
    EXPECT_DOUBLE_EQ(qcp->yAxis->range().upper, yUpper);
}

TEST_F(TimeBarPlotTest, DragDisabledNeitherPansNorClicks)
{
    // Same press, move and release as in the drag test, but with dragging off: neither the range
    // nor the cursor may change, and no signal may be sent.
    plot.setDragEnabled(false);
    qcp->xAxis->setRange(10000, 20000);
    plot.setCursorValue(15000);
    QSignalSpy spy(&plot, &TimeBarPlot::sig_cursorValueChanged);
    const QPoint at = pixelAt(15000);

    QTest::mousePress(qcp, Qt::LeftButton, Qt::NoModifier, at);
    sendMouse(qcp, QEvent::MouseMove, at + QPoint(5, 0), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(qcp, Qt::LeftButton, Qt::NoModifier, at + QPoint(5, 0));

    EXPECT_EQ(spy.count(), 0);
    EXPECT_DOUBLE_EQ(plot.getCursorValue(), 15000.0);
    EXPECT_DOUBLE_EQ(xRange().lower, 10000.0);
    EXPECT_DOUBLE_EQ(xRange().upper, 20000.0);
}

TEST_F(TimeBarPlotTest, WheelZoomsTheTimeAxisOnly)
{
    const double yUpper = qcp->yAxis->range().upper;
    const QPointF at = pixelAt(43200);
    // An angle delta of 120 is one wheel notch away from the user and zooms in. It is aimed at
    // noon, 43200, the middle of the day.
    QWheelEvent wheel(at, qcp->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(qcp, &wheel);

    EXPECT_LT(xRange().size(), 86400.0);
    EXPECT_GE(xRange().lower, 0.0);
    EXPECT_LE(xRange().upper, 86400.0);
    EXPECT_DOUBLE_EQ(qcp->yAxis->range().upper, yUpper);
}

TEST_F(TimeBarPlotTest, SetCursorValueIsIgnoredWhileAButtonIsDown)
{
    plot.setCursorValue(100);
    const QPoint at = pixelAt(40000);
    QTest::mousePress(qcp, Qt::LeftButton, Qt::NoModifier, at);
    // Refused because the button is still down, so the value stays 100. The release on the same
    // pixel then counts as a click and moves the cursor to about 40000, which is why the next call
    // has a visible effect.
    plot.setCursorValue(500);
    EXPECT_DOUBLE_EQ(plot.getCursorValue(), 100.0);
    QTest::mouseRelease(qcp, Qt::LeftButton, Qt::NoModifier, at);

    plot.setCursorValue(500);
    EXPECT_DOUBLE_EQ(plot.getCursorValue(), 500.0);
}

TEST_F(TimeBarPlotTest, HoverShowsTheTimeUnderTheMouse)
{
    qcp->xAxis->setRange(3700, 3750);
    hoverAt(3725.9);

    ASSERT_NE(hoverText(), nullptr);
    ASSERT_NE(hoverLine(), nullptr);
    EXPECT_TRUE(hoverText()->visible());
    // 3725.9 is 1 hour, 2 minutes and 5.9 seconds; the fraction is dropped.
    EXPECT_EQ(hoverText()->text(), QStringLiteral("01:02:05"));
    EXPECT_NEAR(hoverText()->position->coords().y(), 2.0, 1e-9);
    EXPECT_TRUE(hoverLine()->visible());
    EXPECT_NEAR(hoverLine()->point1->coords().x(), 3725.9, 1e-6);

    // A press ends the hover display at once, without waiting for a move or a leave event.
    QTest::mousePress(qcp, Qt::LeftButton, Qt::NoModifier, pixelAt(3725));
    EXPECT_FALSE(hoverText()->visible());
    EXPECT_FALSE(hoverLine()->visible());
    QTest::mouseRelease(qcp, Qt::LeftButton, Qt::NoModifier, pixelAt(3725));
}

TEST_F(TimeBarPlotTest, HoverTextWrapsAroundMidnight)
{
    // The time is cut towards zero first and then wrapped into the day: -3.5 becomes -3 and so
    // 86397, shown as 23:59:57, while -0.5 becomes 0. Past the end, 86405.5 becomes 86405 and
    // wraps to 5 seconds.
    struct Case {
        QCPRange view;
        double x;
        const char *text;
    };
    // The margins beside the axis rectangle reach past the ends of the day.
    const Case cases[] = {
        {{85800, 86400}, 86400.0, "00:00:00"},
        {{85800, 86400}, 86405.5, "00:00:05"},
        {{85800, 86400}, 86399.99, "23:59:59"},
        {{0, 600}, -3.5, "23:59:57"},
        {{0, 600}, -0.5, "00:00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        qcp->xAxis->setRange(c.view);
        plot.replot();
        const double pixel = qcp->xAxis->coordToPixel(c.x);
        // The x values lie at or just beyond the ends of the view, so this confirms that the point
        // is still on the widget, where a real mouse could be.
        ASSERT_GE(pixel, 0.0);
        ASSERT_LT(pixel, qcp->width());
        hoverAt(c.x);
        EXPECT_EQ(hoverText()->text(), QString::fromLatin1(c.text));
    }
}

TEST_F(TimeBarPlotTest, LeavingHidesTheHoverItems)
{
    hoverAt(1000);
    ASSERT_TRUE(hoverText()->visible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&plot, &leave);
    EXPECT_FALSE(hoverText()->visible());
    EXPECT_FALSE(hoverLine()->visible());
}

TEST_F(TimeBarPlotTest, BarsAreCountedAndCleared)
{
    plot.addBars(0, 100, 2, Qt::red);
    plot.addBars(200, 300, 2, Qt::blue);
    EXPECT_EQ(plot.getBarsSize(), 2u);
    EXPECT_EQ(qcp->plottableCount(), 2);

    plot.clearBars();
    EXPECT_EQ(plot.getBarsSize(), 0u);
    EXPECT_EQ(qcp->plottableCount(), 0);
}

TEST_F(TimeBarPlotTest, BarCoversItsTimeSpanAndTheMiddleHalf)
{
    const QColor color(20, 160, 60);
    const QColor earlier(200, 40, 160);
    plot.setCursorVisible(false);
    // The first bar is drawn, then cleared and replaced without a replot, so the next grab must
    // still show the old picture.
    plot.addBars(50000, 80000, 2, earlier);
    plot.replot();
    plot.clearBars();
    plot.addBars(3600, 7200, 2, color);

    // Neither the clearing nor the new bar shows before the next replot.
    const QImage before = qcp->grab().toImage();
    EXPECT_GT(helpertest::countPixels(before, before.rect(), earlier), 0);
    EXPECT_EQ(helpertest::countPixels(before, before.rect(), color), 0);

    plot.replot();
    const QImage image = qcp->grab().toImage();
    EXPECT_EQ(helpertest::countPixels(image, image.rect(), earlier), 0);
    // The strip is 4 high, so its middle half runs from y = 1 to 3; y = 3 is the top edge because
    // pixel rows grow downwards.
    const QRect bar(QPoint(qRound(qcp->xAxis->coordToPixel(3600)), qRound(qcp->yAxis->coordToPixel(3))),
                    QPoint(qRound(qcp->xAxis->coordToPixel(7200)), qRound(qcp->yAxis->coordToPixel(1))));
    ASSERT_GT(bar.width(), 10);
    ASSERT_GT(bar.height(), 10);

    // The inner rectangle leaves out two pixels at each edge for rounding and must be filled
    // completely; the same slack is allowed outside before a coloured pixel counts as stray.
    const QRect inside = bar.adjusted(2, 2, -2, -2);
    EXPECT_EQ(helpertest::countPixels(image, inside, color), inside.width() * inside.height());
    EXPECT_EQ(helpertest::countPixelsOutside(image, bar.adjusted(-2, -2, 2, 2), color), 0);
}

}  // namespace
