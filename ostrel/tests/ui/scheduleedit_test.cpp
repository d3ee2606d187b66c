// The span editor offscreen: which times Save takes, which boxes it marks
// red when it refuses, and that the mark shows and goes.
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "testgui/helpertest.h"
#include "ui/frmrecordschedule/scheduleedit.h"

namespace {

// Drives the ScheduleEdit dialog through its child widgets, found by object name, and reads the
// outcome from its flags, its signals and the style sheets of its boxes. A test builds an Editor,
// sets times through the dialog or its boxes, then clicks a button. AppFirst is a base and not a
// member because bases are constructed before members: the application must exist before the edit
// member, a widget, is built.
struct AppFirst {
    AppFirst() { helpertest::ensureApp(); }
};

// Each Editor holds a fresh dialog, so marks and flags never carry over from one case to the next.
// The lookups return null for an unknown name and the callers use the result unchecked, so a
// renamed widget crashes the test.
struct Editor : AppFirst {
    Editor() { edit.show(); }
    QComboBox *box(const char *name) { return edit.findChild<QComboBox *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) { return edit.findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Compares the whole style sheet, so a box with the red rule plus anything else counts as not
    // red.
    bool red(const char *name) { return box(name)->styleSheet() == ScheduleEdit::invalidStyleSheet(); }
    ScheduleEdit edit;
};

TEST(ScheduleEdit, SaveRules)
{
    enum Marked { None, Begin, End };
    struct Case {
        const char *name;
        int beginHour, beginMinute, endHour, endMinute;
        bool saved;
        Marked marked;
    };
    // A begin of 23:59 is refused whatever the end: with end 10:00 the order is wrong too, yet the
    // begin boxes are marked. Length is not the reason, since 12:00 to 12:01 is saved. For other
    // begins the end must be later, and the end boxes take the mark.
    const Case cases[] = {
        {"begin 23:59 with end 24:00", 23, 59, 24, 0, false, Begin},
        {"begin 23:59 with an end before it", 23, 59, 10, 0, false, Begin},
        {"begin 23:58 to 24:00", 23, 58, 24, 0, true, None},
        {"begin equal to end", 8, 0, 8, 0, false, End},
        {"end before begin", 9, 0, 8, 30, false, End},
        {"the whole day", 0, 0, 24, 0, true, None},
        {"one minute", 12, 0, 12, 1, true, None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        e.edit.setBeginTime(c.beginHour, c.beginMinute);
        e.edit.setEndTime(c.endHour, c.endMinute);
        QSignalSpy accepted(&e.edit, &QDialog::accepted);
        e.button("btnSave")->click();
        EXPECT_EQ(e.edit.isSaved(), c.saved);
        EXPECT_FALSE(e.edit.isDeleted());
        EXPECT_EQ(accepted.count(), c.saved ? 1 : 0);
        EXPECT_EQ(e.red("comboBoxBeginHour"), c.marked == Begin);
        EXPECT_EQ(e.red("comboBoxBeginMinute"), c.marked == Begin);
        EXPECT_EQ(e.red("comboBoxEndHour"), c.marked == End);
        EXPECT_EQ(e.red("comboBoxEndMinute"), c.marked == End);
        // No box can give -1, so getEndTime must have written both values. They are checked after
        // a refusal too, which must keep the chosen end, and 24:00 must come back as 24 and 0.
        int hour = -1, minute = -1;
        e.edit.getEndTime(hour, minute);
        EXPECT_EQ(hour, c.endHour);
        EXPECT_EQ(minute, c.endMinute);
    }
}

TEST(ScheduleEdit, HourTwentyFourResetsTheMinute)
{
    Editor e;
    e.edit.setBeginTime(10, 0);
    e.edit.setEndTime(12, 30);
    // In the hour boxes the index is the hour. Choosing 24 must pull the minute from 30 back to 0.
    e.box("comboBoxEndHour")->setCurrentIndex(24);
    EXPECT_EQ(e.box("comboBoxEndMinute")->currentIndex(), 0);
    // Minute 05 after hour 24 goes beyond the day.
    e.box("comboBoxEndMinute")->setCurrentIndex(5);
    // The minute box still takes 5 here, giving 24:05 or minute 1445 of a 1440-minute day, so Save
    // has to catch it.
    e.button("btnSave")->click();
    EXPECT_FALSE(e.edit.isSaved());
    EXPECT_TRUE(e.red("comboBoxEndHour"));
    EXPECT_TRUE(e.red("comboBoxEndMinute"));
    EXPECT_FALSE(e.red("comboBoxBeginHour"));
    EXPECT_TRUE(e.edit.isVisible());
}

TEST(ScheduleEdit, ItemsAndOpeningAtTwentyFour)
{
    Editor e;
    EXPECT_EQ(e.box("comboBoxBeginHour")->count(), 24);
    EXPECT_EQ(e.box("comboBoxEndHour")->count(), 25);
    EXPECT_EQ(e.box("comboBoxEndHour")->itemText(24), QStringLiteral("24"));
    EXPECT_EQ(e.box("comboBoxBeginMinute")->count(), 60);
    EXPECT_EQ(e.box("comboBoxEndMinute")->itemText(7), QStringLiteral("07"));
    // The end of a whole-day span, split from minutes into hour 24 and minute 0.
    e.edit.setEndTime(1440 / 60, 1440 % 60);
    EXPECT_EQ(e.box("comboBoxEndHour")->currentText(), QStringLiteral("24"));
    EXPECT_EQ(e.box("comboBoxEndMinute")->currentText(), QStringLiteral("00"));
}

TEST(ScheduleEdit, AnyChangeClearsTheMarks)
{
    const char *boxes[] = {"comboBoxBeginHour", "comboBoxBeginMinute", "comboBoxEndHour", "comboBoxEndMinute"};
    for (const char *changed : boxes) {
        SCOPED_TRACE(changed);
        Editor e;
        e.edit.setBeginTime(23, 59);
        e.edit.setEndTime(23, 59);
        e.button("btnSave")->click();
        // Without a mark to begin with, the checks for empty style sheets below would prove
        // nothing.
        ASSERT_TRUE(e.red("comboBoxBeginHour"));
        QComboBox *box = e.box(changed);
        // The modulo keeps the index valid and always different, so the box reports a change:
        // begin hour 23 of 24 items wraps to 0, while end hour 23 of 25 goes on to 24.
        box->setCurrentIndex((box->currentIndex() + 1) % box->count());
        for (const char *name : boxes) {
            EXPECT_TRUE(e.box(name)->styleSheet().isEmpty()) << name;
        }
    }
}

TEST(ScheduleEdit, RedBorderShowsInTheGrab)
{
    Editor e;
    QComboBox *box = e.box("comboBoxBeginHour");
    const QColor red(Qt::red);
    // Counts pure red pixels only; blended ones are left out. The perimeter below subtracts 4
    // because each corner lies on two sides: a 50 by 20 box has 2 * 70 - 4 = 136 border pixels.
    auto redPixels = [&] {
        const QImage image = box->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += image.pixelColor(x, y).rgb() == red.rgb() ? 1 : 0;
            }
        }
        return count;
    };
    // Zero before the refusal shows that nothing else in the box is pure red.
    EXPECT_EQ(redPixels(), 0);
    e.edit.setBeginTime(23, 59);
    e.button("btnSave")->click();
    // A one-pixel border all round.
    EXPECT_GE(redPixels(), 2 * (box->width() + box->height()) - 4);
    box->setCurrentIndex(3);
    EXPECT_EQ(redPixels(), 0);
}

TEST(ScheduleEdit, DeleteAcceptsCloseRejects)
{
    {
        Editor e;
        QSignalSpy accepted(&e.edit, &QDialog::accepted);
        e.button("btnDelete")->click();
        EXPECT_TRUE(e.edit.isDeleted());
        EXPECT_EQ(accepted.count(), 1);
        // Delete ends in Accepted just as Save does, so a caller needs isDeleted to tell them
        // apart.
        EXPECT_EQ(e.edit.result(), int(QDialog::Accepted));
    }
    {
        Editor e;
        QSignalSpy rejected(&e.edit, &QDialog::rejected);
        e.button("btnMenuClose")->click();
        EXPECT_EQ(rejected.count(), 1);
        EXPECT_FALSE(e.edit.isDeleted());
        EXPECT_FALSE(e.edit.isSaved());
    }
    {
        Editor e;
        QSignalSpy rejected(&e.edit, &QDialog::rejected);
        // QDialog itself turns Escape into a reject.
        QTest::keyClick(&e.edit, Qt::Key_Escape);
        EXPECT_EQ(rejected.count(), 1);
        EXPECT_FALSE(e.edit.isSaved());
    }
}

TEST(ScheduleEdit, CalloutShape)
{
    Editor e;
    // In a width of 291 the middle column is x 145. At y 203, near the bottom of the 208 rows, the
    // mask holds the pointer there but not x 20.
    const QRegion mask = e.edit.mask();
    EXPECT_EQ(e.edit.size(), QSize(291, 208));
    EXPECT_TRUE(mask.contains(QPoint(145, 150)));
    EXPECT_TRUE(mask.contains(QPoint(145, 203)));   // the pointer
    EXPECT_FALSE(mask.contains(QPoint(20, 203)));   // beside it
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));      // the frame
}

}  // namespace
