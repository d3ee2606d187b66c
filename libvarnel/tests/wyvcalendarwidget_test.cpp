/*
 * Checks which day cells of a calendar page carry the coloured corner mark, by painting the page
 * and reading pixels back. A probe subclass notes the rectangle of each date as it is painted,
 * paintPage shows and grabs one page, and signedDates tests the grabbed picture against those
 * rectangles. The rectangles belong to the page painted last, so a picture has to be evaluated
 * before the next paintPage call. The tests compare the resulting set of dates with the days given
 * in a bit mask, where bit 0 is day 1.
 */
#include <QHash>
#include <QSet>
#include <QTableView>
#include <QTest>

#include <ostream>

#include <gtest/gtest.h>

#include "offscreen_application.h"
#include "testgui/pixel_checks.h"
#include "wyvcalendarwidget.h"

// Readable dates in failure messages.
void PrintTo(const QDate &date, std::ostream *out)
{
    *out << date.toString(Qt::ISODate).toStdString();
}

namespace {

const QColor kSignColor(250, 0, 200);
const QColor kSelectedText(0, 255, 0);

// Records where each date's cell was painted, in the view's viewport.
class ProbeCalendar : public WyvCalendarWidget
{
public:
    // Mutable because paintCell is const and still has to record.
    mutable QHash<QDate, QRect> cells;

protected:
    void paintCell(QPainter *painter, const QRect &rect, const QDate &date) const override
    {
        cells.insert(date, rect);
        WyvCalendarWidget::paintCell(painter, rect, date);
    }
};

class WyvCalendarWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFont font = calendar.font();
        font.setPointSize(16);
        calendar.setFont(font);
        calendar.setDateSignColor(kSignColor);
        // This also turns the calendar to March. The January and February 2024 pages do not reach
        // 20 March, so no selection colours their cells.
        calendar.setSelectedDate(QDate(2024, 3, 20));
        calendar.resize(600, 450);
        calendar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
        view = calendar.findChild<QTableView *>();
        ASSERT_NE(view, nullptr);
    }

    // Shows a page and paints it; returns the picture of the day cells.
    QImage paintPage(int year, int month)
    {
        calendar.setCurrentPage(year, month);
        // Entries of the previous page would stay in the hash, since they have other dates as
        // keys. grab() then paints synchronously and refills it: 6 weeks of 7 days give 42
        // distinct dates.
        calendar.cells.clear();
        QImage image = view->viewport()->grab().toImage();
        EXPECT_EQ(calendar.cells.size(), 42);
        return image;
    }

    // QRect::right() is the last column inside the cell. For an 80 x 60 cell at (0, 0) the probes
    // are (77, 57) and (70, 50); the second rejects a cell that is filled with the sign colour as
    // a whole.
    static bool hasSign(const QImage &image, const QRect &cell)
    {
        // Well inside the 10-pixel triangle, and a point just outside it.
        return image.pixelColor(cell.right() - 2, cell.bottom() - 2).rgb() == kSignColor.rgb()
            && image.pixelColor(cell.right() - 9, cell.bottom() - 9).rgb() != kSignColor.rgb();
    }

    QSet<QDate> signedDates(const QImage &image) const
    {
        QSet<QDate> dates;
        for (auto it = calendar.cells.cbegin(); it != calendar.cells.cend(); ++it)
            if (hasSign(image, it.value()))
                dates.insert(it.key());
        return dates;
    }

    ProbeCalendar calendar;
    QTableView *view = nullptr;
};

TEST_F(WyvCalendarWidgetTest, NothingIsMarkedWithoutDateSigns)
{
    EXPECT_TRUE(signedDates(paintPage(2024, 2)).isEmpty());
    EXPECT_TRUE(signedDates(paintPage(2024, 1)).isEmpty());
}

TEST_F(WyvCalendarWidgetTest, MarkFollowsTheDateNotThePage)
{
    // Mask 1 has only bit 0 set, which is day 1.
    calendar.setDateSigns(2024, 2, 1);
    const QDate first(2024, 2, 1);

    EXPECT_EQ(signedDates(paintPage(2024, 2)), QSet<QDate>{first});

    // The January page shows 1 February in its last row, with its mark.
    const QImage january = paintPage(2024, 1);
    ASSERT_TRUE(calendar.cells.contains(first));
    int lowestRow = 0;
    for (const QRect &cell : qAsConst(calendar.cells))
        lowestRow = qMax(lowestRow, cell.top());
    EXPECT_EQ(calendar.cells.value(first).top(), lowestRow);
    EXPECT_EQ(signedDates(january), QSet<QDate>{first});

    EXPECT_TRUE(signedDates(paintPage(2024, 3)).isEmpty());

    // With the whole month marked, the March page marks exactly the
    // February days it shows in its first row.
    calendar.setDateSigns(2024, 2, -1);
    const QImage march = paintPage(2024, 3);
    QSet<QDate> februaryShown;
    for (auto it = calendar.cells.cbegin(); it != calendar.cells.cend(); ++it)
        if (it.key().month() == 2)
            februaryShown.insert(it.key());
    ASSERT_FALSE(februaryShown.isEmpty());
    EXPECT_EQ(signedDates(march), februaryShown);
}

TEST_F(WyvCalendarWidgetTest, MaskMarksOnlyDaysThatExist)
{
    auto days = [](int year, int month, std::initializer_list<int> list) {
        QSet<QDate> dates;
        for (int day : list)
            dates.insert(QDate(year, month, day));
        return dates;
    };
    QSet<QDate> allOfFebruary;
    for (int day = 1; day <= 29; ++day)
        allOfFebruary.insert(QDate(2024, 2, day));

    struct Case {
        const char *name;
        int year, month, mask;
        int pageYear, pageMonth;
        QSet<QDate> expected;
    };
    // All rows run on one calendar, and the expected sets need each setDateSigns call to drop
    // earlier marks: row four marks 1 and 31 December 2024, and row five expects that same page to
    // be empty.
    const Case cases[] = {
        {"bit 30 is day 31", 2024, 1, 1 << 30, 2024, 1, days(2024, 1, {31})},
        {"bits past a 30-day month", 2023, 4, (1 << 30) | (1 << 29), 2023, 4, days(2023, 4, {30})},
        {"every bit on a leap February", 2024, 2, -1, 2024, 2, allOfFebruary},
        {"first and last day", 2024, 12, 1 | (1 << 30), 2024, 12, days(2024, 12, {1, 31})},
        {"no month 13", 2024, 13, -1, 2024, 12, {}},
        {"no month 0", 2025, 0, -1, 2025, 1, {}},
        {"empty mask", 2024, 2, 0, 2024, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calendar.setDateSigns(c.year, c.month, c.mask);
        EXPECT_EQ(signedDates(paintPage(c.pageYear, c.pageMonth)), c.expected);
    }
}

TEST_F(WyvCalendarWidgetTest, SelectedMarkedDayShowsMarkAndNumberInSelectionColour)
{
    calendar.setDateSigns(2024, 2, 0b11);
    calendar.setSelectedDateColor(kSelectedText, Qt::black);
    calendar.setSelectedDate(QDate(2024, 2, 1));
    const QImage image = paintPage(2024, 2);

    const QRect selected = calendar.cells.value(QDate(2024, 2, 1));
    const QRect other = calendar.cells.value(QDate(2024, 2, 2));
    EXPECT_TRUE(hasSign(image, selected));
    EXPECT_TRUE(hasSign(image, other));
    // Smoothed glyph edges blend with the background, so only part of the number matches the
    // colour exactly and a low threshold is enough.
    EXPECT_GT(helpertest::countPixels(image, selected, kSelectedText), 3);
    EXPECT_EQ(helpertest::countPixels(image, other, kSelectedText), 0);
}

}  // namespace
