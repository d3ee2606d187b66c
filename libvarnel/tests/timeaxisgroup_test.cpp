/*
 * Drives a TimeAxisGroup with mouse events sent to the QCustomPlot inside it, then reads the
 * result back from the plot's axes, items and plottables, from the group's getters and from its
 * cursor signal. The bands share a y range of 0 to 5 and are counted from the top, so with four
 * bands each is 1.25 high and band 0 spans 3.75 to 5. Times on the x axis are seconds of a day, 0
 * to 86400. The fixture shows and replots the widget first, because the tests turn coordinates
 * into pixels and need a laid-out axis rectangle. Most tests then call setTimeAxisCount, since
 * without it there are no cursors to move.
 */
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include "offscreen_application.h"
#include "testgui/pixel_checks.h"
#include "support/mouseevents.h"
#include "timeaxisgroup.h"

namespace {

using varnel_test::sendMouse;

class TimeAxisGroupTest : public ::testing::Test
{
protected:
    // The replot comes last because QCustomPlot computes its axis rectangle while replotting;
    // pixelAt would otherwise work from a stale geometry. The fatal assertions stop a test before
    // it uses a null plot.
    void SetUp() override
    {
        group.resize(900, 300);
        group.setDragEnabled(true);
        group.setZoomEnabled(true);
        group.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
        qcp = group.findChild<QCustomPlot *>();
        ASSERT_NE(qcp, nullptr);
        group.replot();
    }

    // Items are QObject children of the plot and come back in creation order, so the list index
    // doubles as the band number. The hover line is a QCPItemStraightLine and is not matched here.
    QList<QCPItemLine *> cursors() const { return qcp->findChildren<QCPItemLine *>(); }
    // Rounds to a whole pixel, so a click does not land exactly on x. Tests that compare cursor
    // values convert the pixel back with pixelToCoord instead of expecting x itself.
    QPoint pixelAt(double x, double y) const
    {
        return QPointF(qcp->xAxis->coordToPixel(x), qcp->yAxis->coordToPixel(y)).toPoint();
    }
    // Press and release on the same pixel with no move between them, which the group takes as a
    // click and not as a drag.
    void click(const QPoint &at)
    {
        QTest::mousePress(qcp, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(qcp, Qt::LeftButton, Qt::NoModifier, at);
    }

    TimeAxisGroup group;
    QCustomPlot *qcp = nullptr;
};

TEST_F(TimeAxisGroupTest, BeforeBandsAreSetThereIsNoCursor)
{
    QSignalSpy spy(&group, &TimeAxisGroup::sig_cursorValueChanged);
    EXPECT_TRUE(cursors().isEmpty());
    EXPECT_DOUBLE_EQ(group.getCursorValue(0), 0.0);
    // With no bands, index 0 is already out of range: the write is dropped and the getter keeps
    // answering 0.
    group.setCursorValue(0, 500);
    EXPECT_DOUBLE_EQ(group.getCursorValue(0), 0.0);

    click(pixelAt(40000, 2.5));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(TimeAxisGroupTest, CursorsSpanTheirOwnBand)
{
    group.setTimeAxisCount(4);
    ASSERT_EQ(cursors().size(), 4);
    for (unsigned int band = 0; band < 4; ++band) {
        SCOPED_TRACE(band);
        group.setCursorValue(band, 1000.0 * (band + 1));
        QCPItemLine *cursor = cursors().at(static_cast<int>(band));
        EXPECT_DOUBLE_EQ(group.getCursorValue(band), 1000.0 * (band + 1));
        EXPECT_DOUBLE_EQ(cursor->end->coords().x(), 1000.0 * (band + 1));
        // Each cursor runs from the bottom of its band (start) to the top (end). With four bands,
        // band 0 goes from 3 * 1.25 = 3.75 to 5, and band 3 from 0 to 1.25.
        EXPECT_DOUBLE_EQ(cursor->start->coords().y(), (3.0 - band) * 1.25);
        EXPECT_DOUBLE_EQ(cursor->end->coords().y(), (4.0 - band) * 1.25);
    }
    // Index 4 is one past the last of four bands; the write is ignored and the read gives 0.
    group.setCursorValue(4, 10);
    EXPECT_DOUBLE_EQ(group.getCursorValue(4), 0.0);

    group.setCursorVisible(false);
    for (QCPItemLine *cursor : cursors())
        EXPECT_FALSE(cursor->visible());
}

TEST_F(TimeAxisGroupTest, ClickMovesTheCursorOfTheBandUnderTheMouse)
{
    group.setTimeAxisCount(4);
    struct Case {
        double y;
        uint band;
    };
    // The values lie close to both sides of the band edges at 3.75, 2.5 and 1.25: for example 3.8
    // is still band 0, while 3.7 is already band 1.
    const Case cases[] = {{4.9, 0}, {3.8, 0}, {3.7, 1}, {2.6, 1}, {1.3, 2}, {1.2, 3}, {0.1, 3}};
    double x = 10000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        // A new x for each click, so that a cursor value left over from an earlier case cannot
        // satisfy the check.
        x += 1000;
        QSignalSpy spy(&group, &TimeAxisGroup::sig_cursorValueChanged);
        const QPoint at = pixelAt(x, c.y);
        const double expected = qcp->xAxis->pixelToCoord(at.x());
        click(at);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toUInt(), c.band);
        EXPECT_DOUBLE_EQ(spy.at(0).at(1).toDouble(), expected);
        EXPECT_DOUBLE_EQ(group.getCursorValue(c.band), expected);
        // A click changes the time only; the cursor must stay attached to the bottom of its own
        // band.
        EXPECT_DOUBLE_EQ(cursors().at(static_cast<int>(c.band))->start->coords().y(), (3.0 - c.band) * 1.25);
    }
}

TEST_F(TimeAxisGroupTest, ClickBelowTheLowestBandIsIgnored)
{
    group.setTimeAxisCount(4);
    // The lowest band ends at y = 0, so the view is extended down to -1 to have a place below it
    // that can be clicked.
    qcp->yAxis->setRange(-1, 5);
    group.replot();
    QSignalSpy spy(&group, &TimeAxisGroup::sig_cursorValueChanged);
    click(pixelAt(20000, -0.5));
    EXPECT_EQ(spy.count(), 0);
    for (unsigned int band = 0; band < 4; ++band)
        EXPECT_DOUBLE_EQ(group.getCursorValue(band), 0.0);
}

TEST_F(TimeAxisGroupTest, SynchronisedClickMovesEveryCursorInBandOrder)
{
    group.setTimeAxisCount(4);
    group.syncCursorMovements(true);
    QSignalSpy spy(&group, &TimeAxisGroup::sig_cursorValueChanged);
    // The click lands in band 3, the lowest, yet the signals must arrive for bands 0, 1, 2, 3 in
    // that order and with one shared value.
    const QPoint at = pixelAt(50000, 0.1);
    const double expected = qcp->xAxis->pixelToCoord(at.x());
    click(at);

    ASSERT_EQ(spy.count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spy.at(i).at(0).toUInt(), static_cast<uint>(i));
        EXPECT_DOUBLE_EQ(spy.at(i).at(1).toDouble(), expected);
        EXPECT_DOUBLE_EQ(cursors().at(i)->start->coords().y(), (3.0 - i) * 1.25);
    }
}

TEST_F(TimeAxisGroupTest, DragAndHeldButtonLeaveCursorsAlone)
{
    group.setTimeAxisCount(2);
    // The view starts well after midnight so that the drag has room. On the full day the range
    // guard would clip a pan to the right back to 0 and the lower bound could not fall.
    qcp->xAxis->setRange(10000, 20000);
    group.setCursorValue(0, 15000);
    QSignalSpy spy(&group, &TimeAxisGroup::sig_cursorValueChanged);
    const QPoint at = pixelAt(15000, 4);

    QTest::mousePress(qcp, Qt::LeftButton, Qt::NoModifier, at);
    // Sent while the left button is down, so it must be dropped: the value is still 15000 after
    // the release, and the same call succeeds at the end of the test.
    group.setCursorValue(0, 100);
    // One pixel of movement is enough to turn the press into a drag. Moving right pulls earlier
    // times into view, so the lower bound drops below 10000, and the release no longer counts as a
    // click.
    sendMouse(qcp, QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(qcp, Qt::LeftButton, Qt::NoModifier, at + QPoint(1, 0));

    EXPECT_EQ(spy.count(), 0);
    EXPECT_DOUBLE_EQ(group.getCursorValue(0), 15000.0);
    EXPECT_LT(qcp->xAxis->range().lower, 10000.0);
    EXPECT_DOUBLE_EQ(qcp->xAxis2->range().lower, qcp->xAxis->range().lower);
    EXPECT_DOUBLE_EQ(qcp->xAxis2->range().upper, qcp->xAxis->range().upper);

    group.setCursorValue(0, 100);
    EXPECT_DOUBLE_EQ(group.getCursorValue(0), 100.0);
}

TEST_F(TimeAxisGroupTest, RangeGuardHoldsBothTimeAxes)
{
    struct Case {
        const char *name;
        QCPRange requested;
        QCPRange expected;
    };
    // A span has to be longer than 30 seconds. A range crossing midnight is cut at the day's edge
    // and not shifted, so -1000 to 3000 becomes 0 to 3000 and loses 1000 seconds of width.
    const Case cases[] = {
        {"span of 30 s keeps the previous range", {2000, 2030}, {1000, 5000}},
        {"span of 31 s is accepted", {2000, 2031}, {2000, 2031}},
        {"pan before midnight starts at 0", {-1000, 3000}, {0, 3000}},
        {"pan past midnight is clipped", {84000, 90000}, {84000, 86400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores a known accepted range before each case, because a rejected request falls back
        // to whatever range was shown before it.
        qcp->xAxis->setRange(1000, 5000);
        qcp->xAxis->setRange(c.requested);
        for (QCPAxis *axis : {qcp->xAxis, qcp->xAxis2}) {
            EXPECT_DOUBLE_EQ(axis->range().lower, c.expected.lower);
            EXPECT_DOUBLE_EQ(axis->range().upper, c.expected.upper);
        }
    }
    group.resetShowRange();
    for (QCPAxis *axis : {qcp->xAxis, qcp->xAxis2}) {
        EXPECT_DOUBLE_EQ(axis->range().lower, 0.0);
        EXPECT_DOUBLE_EQ(axis->range().upper, 86400.0);
    }
}

TEST_F(TimeAxisGroupTest, BarsBelongToExistingBandsOnly)
{
    group.setTimeAxisCount(2);
    // With two bands the valid indexes are 0 and 1. The rejected call must leave no plottable
    // behind either, or the plot would draw a bar that no band counts.
    group.addBars(2, 100, 200, Qt::red);
    EXPECT_EQ(group.getBarsSize(2), 0u);
    EXPECT_EQ(qcp->plottableCount(), 0);

    group.addBars(1, 100, 200, Qt::red);
    group.addBars(1, 300, 400, Qt::red);
    group.addBars(0, 500, 900, Qt::blue);
    EXPECT_EQ(group.getBarsSize(0), 1u);
    EXPECT_EQ(group.getBarsSize(1), 2u);
    EXPECT_EQ(qcp->plottableCount(), 3);

    // Band 1 is the lower one: y 0 to 2.5, bar in its middle half.
    auto *bar = qobject_cast<QCPBars *>(qcp->plottable(0));
    // plottable(0) is the first accepted bar, 100 to 200 in band 1. The key axis is y, so the bar
    // lies horizontally: its key 1.25 is the band's centre, its width 1.25 is half the band's 2.5,
    // and its value is the length 200 - 100 measured from the base value 100.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->keyAxis(), qcp->yAxis);
    EXPECT_DOUBLE_EQ(bar->data()->at(0)->key, 1.25);
    EXPECT_DOUBLE_EQ(bar->data()->at(0)->value, 100.0);
    EXPECT_DOUBLE_EQ(bar->baseValue(), 100.0);
    EXPECT_DOUBLE_EQ(bar->width(), 1.25);

    group.clearBars();
    EXPECT_EQ(group.getBarsSize(0), 0u);
    EXPECT_EQ(group.getBarsSize(1), 0u);
    EXPECT_EQ(qcp->plottableCount(), 0);
}

TEST_F(TimeAxisGroupTest, BarIsDrawnInTheMiddleHalfOfItsBand)
{
    const QColor color(20, 160, 60);
    group.setTimeAxisCount(4);
    group.setCursorVisible(false);
    group.addBars(1, 3600, 7200, color);
    group.replot();

    // Band 1 spans y 2.5 to 3.75; its middle half is 2.8125 to 3.4375.
    const QImage image = qcp->grab().toImage();
    // Pixel rows grow downwards, so the higher coordinate 3.4375 gives the top edge and 2.8125 the
    // bottom.
    const QRect bar(QPoint(qRound(qcp->xAxis->coordToPixel(3600)), qRound(qcp->yAxis->coordToPixel(3.4375))),
                    QPoint(qRound(qcp->xAxis->coordToPixel(7200)), qRound(qcp->yAxis->coordToPixel(2.8125))));
    // Guards the pixel count below: an empty rectangle would make it compare 0 with 0 and prove
    // nothing.
    ASSERT_GT(bar.height(), 10);
    // Two pixels of slack either way absorb rounding at the edges. The inner rectangle must be
    // filled completely, and nothing of this colour may appear beyond the outer one.
    const QRect inside = bar.adjusted(2, 2, -2, -2);
    EXPECT_EQ(helpertest::countPixels(image, inside, color), inside.width() * inside.height());
    EXPECT_EQ(helpertest::countPixelsOutside(image, bar.adjusted(-2, -2, 2, 2), color), 0);
}

TEST_F(TimeAxisGroupTest, SecondCountAppendsCursorsAndBelowOneIsIgnored)
{
    group.setTimeAxisCount(4);
    // Kept to compare the pointer later: an ignored count must not even replace the ticker by an
    // equal one.
    const QSharedPointer<QCPAxisTicker> ticker = qcp->yAxis->ticker();
    auto fixed = ticker.dynamicCast<QCPAxisTickerFixed>();
    ASSERT_FALSE(fixed.isNull());
    EXPECT_DOUBLE_EQ(fixed->tickStep(), 1.25);

    for (int count : {0, -3}) {
        SCOPED_TRACE(count);
        group.setTimeAxisCount(count);
        EXPECT_EQ(cursors().size(), 4);
        EXPECT_EQ(qcp->yAxis->ticker(), ticker);
        QSignalSpy spy(&group, &TimeAxisGroup::sig_cursorValueChanged);
        click(pixelAt(20000, 0.1));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toUInt(), 3u);
    }

    // A further valid count adds its cursors to the existing ones, 4 + 2 = 6, so index 5 becomes
    // usable, while the band height is worked out from the new count alone.
    group.setTimeAxisCount(2);
    EXPECT_EQ(cursors().size(), 6);
    group.setCursorValue(5, 77);
    EXPECT_DOUBLE_EQ(group.getCursorValue(5), 77.0);
    // Two bands of 2.5 now: y = 0.1 is band 1.
    QSignalSpy spy(&group, &TimeAxisGroup::sig_cursorValueChanged);
    click(pixelAt(30000, 0.1));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 1u);
}

TEST_F(TimeAxisGroupTest, HoverTextHangsFromTheTopAndLeavingHidesIt)
{
    group.setTimeAxisCount(2);
    // A view of 50 seconds makes one pixel a small fraction of a second, so the hovered time is
    // precise enough to tell 3725 from 3726.
    qcp->xAxis->setRange(3700, 3750);
    group.replot();
    const QPointF at(qcp->xAxis->coordToPixel(3725.9), qcp->yAxis->coordToPixel(2.0));
    sendMouse(qcp, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);

    auto *text = qcp->findChild<QCPItemText *>();
    auto *line = qcp->findChild<QCPItemStraightLine *>();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(text->visible());
    EXPECT_TRUE(line->visible());
    // 3725.9 is 3600 + 2 * 60 + 5.9 seconds; the fraction is cut off, not rounded up.
    EXPECT_EQ(text->text(), QStringLiteral("01:02:05"));
    EXPECT_DOUBLE_EQ(text->position->coords().y(), qcp->yAxis->range().upper);

    // The leave event goes to the group and not to the inner plot, so it is the group that has to
    // hide both items.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&group, &leave);
    EXPECT_FALSE(text->visible());
    EXPECT_FALSE(line->visible());
}

TEST_F(TimeAxisGroupTest, MarginsApplyOnAllFourSides)
{
    const QMargins margins(11, 12, 13, 14);
    group.setMargins(margins);
    group.replot();
    // Automatic margins must be off, because QCustomPlot would otherwise recompute them in the
    // replot and overwrite the four given values.
    EXPECT_EQ(qcp->axisRect()->autoMargins(), QCP::msNone);
    EXPECT_EQ(qcp->axisRect()->margins(), margins);
}

}  // namespace
