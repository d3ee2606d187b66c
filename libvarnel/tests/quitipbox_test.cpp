/*
 * Tests two tip windows that appear in the lower right corner of the screen. QUITipBox slides up,
 * closes on a tick count and slides down again on hide; QUITipBox2 has a fixed size and fades out
 * through its window opacity. The tests reach the animations as child objects, picked by the
 * property they drive, and compare their values and state. Animations advance only while events
 * are processed, so waits go through waitUntilPumping.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "offscreen_application.h"
#include "quitipbox.h"
#include "quitipbox2.h"
#include "support/boxtest.h"

using boxtest::part;
using ostrel::testsupport::waitUntilPumping;

namespace {

QPropertyAnimation *animationOf(const QWidget *box, const char *property)
{
    for (QPropertyAnimation *animation : box->findChildren<QPropertyAnimation *>()) {
        // propertyName is a byte array, so this compares the characters and not the pointers.
        if (animation->propertyName() == property) {
            return animation;
        }
    }
    // Records the failure without ending the test, so the caller receives the null pointer.
    ADD_FAILURE() << "no animation of " << property;
    return nullptr;
}

// For a screen of 800x800 at the origin and a box of 281x150 this gives (519, 650).
QPoint corner(const QRect &screen, const QSize &box)
{
    return QPoint(screen.x() + screen.width() - box.width(), screen.height() - box.height());
}

// ---- the sliding tip box ----

TEST(QUITipBox, FormParts)
{
    QUITipBox box;
    EXPECT_EQ(box.objectName(), QStringLiteral("QUITipBox"));
    EXPECT_EQ(box.property("form"), QVariant(true));
    EXPECT_EQ(part<QWidget>(&box, "QUIWidgetTitle")->property("form"), QVariant(QStringLiteral("title")));
    EXPECT_EQ(part<QLabel>(&box, "QUILabTitle")->property("form"), QVariant(QStringLiteral("titleBar")));
    EXPECT_EQ(part<QWidget>(&box, "QUIWidgetMain")->property("form"), QVariant(QStringLiteral("context")));
    EXPECT_EQ(part<QLabel>(&box, "QUILabInfo")->property("form"), QVariant(QStringLiteral("context")));
    EXPECT_TRUE(part<QLabel>(&box, "QUILabIco")->isHidden());
    EXPECT_EQ(box.windowType(), Qt::Tool);
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    QPushButton *close = part<QPushButton>(&box, "btnMenu_Close");
    EXPECT_EQ(close->property("btnMenuClose"), QVariant(true));
    EXPECT_EQ(close->iconSize(), QSize(QUIConfig::IconSize, QUIConfig::IconSize));
    const QImage closeIcon = close->icon().pixmap(close->iconSize()).toImage();
    EXPECT_EQ(closeIcon.pixelColor(8, 8), QColor(255, 0, 255));

    const QFont font = part<QLabel>(&box, "QUILabInfo")->font();
    EXPECT_TRUE(font.bold());
    // 75 is the value of QFont::Bold on the weight scale of Qt 5.
    EXPECT_EQ(font.weight(), 75);
    EXPECT_EQ(font.pixelSize(), QUIConfig::FontSize + 3);

    box.setTitleIcon(QStringLiteral(":/primary/info-sign.svg"));
    EXPECT_EQ(part<QLabel>(&box, "QUILabIco")->pixmap(Qt::ReturnByValue).size(),
              QSize(QUIConfig::IconWidth + 2, QUIConfig::IconHeight + 2));

    box.setTip(QStringLiteral("PTZ Control"), QStringLiteral("Please Select Device"));
    box.show();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
}

TEST(QUITipBox, TextsAndAlignment)
{
    QUITipBox box;
    // The third argument selects full screen and the fourth centres the text. The seconds are left
    // at their default.
    box.setTip(QStringLiteral("Playback"), QStringLiteral("No record"), false, true);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Playback"));
    EXPECT_EQ(part<QLabel>(&box, "QUILabInfo")->text(), QStringLiteral("No record"));
    EXPECT_EQ(part<QLabel>(&box, "QUILabInfo")->alignment(), Qt::AlignCenter);
    box.setTip(QStringLiteral("Playback"), QStringLiteral("No record"), false, false);
    EXPECT_EQ(part<QLabel>(&box, "QUILabInfo")->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
}

TEST(QUITipBox, ClosesOnTheThirdTickWithoutCountDownText)
{
    QUITipBox box;
    // Three seconds mean open after ticks 1 and 2 and closed on tick 3. The count-down label stays
    // empty throughout.
    box.setTip(QStringLiteral("t"), QStringLiteral("tip"), false, true, 3);
    box.show();
    boxtest::TickCounter ticks(&box);
    for (int tick = 1; tick <= 2; ++tick) {
        ASSERT_TRUE(ticks.next());
        EXPECT_TRUE(box.isVisible()) << "tick " << tick;
    }
    ASSERT_TRUE(ticks.next());
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(part<QLabel>(&box, "QUILabCountDown")->text().isEmpty());
}

TEST(QUITipBox, SlidesUpIntoTheCorner)
{
    for (bool fullScreen : {false, true}) {
        QUITipBox box;
        box.setTip(QStringLiteral("t"), QStringLiteral("tip"), fullScreen, true, 0);
        box.show();
        // The two flags run opposite ways: a full-screen tip is checked against
        // getScreenRect(false).
        const QRect screen = QUIHelper::getScreenRect(!fullScreen);
        const QPoint target = corner(screen, box.size());

        QPropertyAnimation *slide = animationOf(&box, "pos");
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->duration(), 500);
        EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::InOutQuad);
        // The slide changes only y: it starts with the box's top edge at the bottom of the screen
        // and rises by the height of the box.
        EXPECT_EQ(slide->startValue().toPoint(), QPoint(target.x(), screen.height()));
        EXPECT_EQ(slide->endValue().toPoint(), target);
        EXPECT_EQ(slide->state(), QAbstractAnimation::Running);
        // Read before any further events are processed, so the animation has not had time to
        // arrive.
        EXPECT_GT(box.y(), target.y());  // still rising from the edge

        EXPECT_TRUE(waitUntilPumping([&] { return slide->state() == QAbstractAnimation::Stopped; }));
        EXPECT_EQ(box.pos(), target) << "full screen " << fullScreen;
        box.close();
    }
}

TEST(QUITipBox, HideSlidesDownAndLeavesItShown)
{
    QUITipBox box;
    box.setTip(QStringLiteral("t"), QStringLiteral("tip"));
    box.show();
    QPropertyAnimation *slide = animationOf(&box, "pos");
    ASSERT_NE(slide, nullptr);
    // The upward slide must be over first, or the values read after hide could not be told from a
    // slide still in progress.
    ASSERT_TRUE(waitUntilPumping([&] { return slide->state() == QAbstractAnimation::Stopped; }));

    // hide reverses the slide and does not hide the window: it starts from the corner, and the box
    // still counts as visible when it has left the screen.
    box.hide();
    const QRect screen = QUIHelper::getScreenRect(true);
    EXPECT_EQ(slide->startValue().toPoint(), corner(screen, box.size()));
    ASSERT_TRUE(waitUntilPumping([&] { return slide->state() == QAbstractAnimation::Stopped; }));
    // The way down ends at the height of getScreenRect(false), although the corner was computed
    // from getScreenRect(true).
    EXPECT_EQ(box.pos(), QPoint(corner(screen, box.size()).x(), QUIHelper::getScreenRect(false).height()));
    EXPECT_TRUE(box.isVisible());
}

TEST(QUITipBox, SizeRuleAndMinimum)
{
    QUITipBox box;
    // An unchanged tip alternates between 281 and 280 in width, so a refill always changes the
    // size.
    const QSize expected[] = {{281, 150}, {280, 150}, {281, 150}};
    for (const QSize &size : expected) {
        box.setTip(QStringLiteral("t"), QStringLiteral("tip"));
        EXPECT_EQ(box.size(), size);
    }
    box.setTip(QStringLiteral("t"), QString(100, QLatin1Char('w')));
    EXPECT_GT(box.width(), 281);
}

TEST(QUITipBoxEntry, ShowAndHide)
{
    QUIHelper::showTipBox(QStringLiteral("Record Download"), QStringLiteral("Download finished"), false, true, 5);
    QUITipBox *box = QUITipBox::Instance();
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(part<QLabel>(box, "QUILabInfo")->text(), QStringLiteral("Download finished"));
    QUIHelper::hideTipBox();
    QPropertyAnimation *slide = animationOf(box, "pos");
    ASSERT_NE(slide, nullptr);
    // The end value is enough to show that hiding began, without waiting for the slide.
    EXPECT_EQ(slide->endValue().toPoint().y(), QUIHelper::getScreenRect(false).height());
    EXPECT_TRUE(box->isVisible());
    // The box is still visible after hideTipBox, so it is closed here for the tests that follow.
    box->close();
}

// ---- the fading tip box ----

TEST(QUITipBox2, FormParts)
{
    QUITipBox2 box;
    EXPECT_EQ(box.objectName(), QStringLiteral("QUITipBox2Class"));
    EXPECT_EQ(box.property("form"), QVariant(true));
    EXPECT_EQ(part<QLabel>(&box, "QUILabInfo")->property("form"), QVariant(QStringLiteral("context")));
    // The close button is named btnMenuClose here but btnMenu_Close in the sliding box, so lookups
    // cannot be shared between the two.
    EXPECT_EQ(part<QPushButton>(&box, "btnMenuClose")->property("btnMenuClose"), QVariant(true));
    EXPECT_TRUE(part<QLabel>(&box, "QUILabInfo")->font().bold());

    QPropertyAnimation *fade = animationOf(&box, "windowOpacity");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->startValue().toDouble(), 1.0);
    EXPECT_EQ(fade->endValue().toDouble(), 0.0);
    // With InQuint the opacity at the fraction t of the duration is 1 - t^5: it stays near 1 for a
    // long time and drops steeply at the end.
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::InQuint);
    ASSERT_NE(animationOf(&box, "pos"), nullptr);
    EXPECT_EQ(animationOf(&box, "pos")->duration(), 500);
}

TEST(QUITipBox2, FixedSizeCornerAndMapped)
{
    QUITipBox2 box;
    // Three hundred wide letters must not stretch the window, unlike the sliding box, which grows
    // with its text.
    box.setTip(QStringLiteral("Firmware Upgrade"), QString(300, QLatin1Char('w')), false, false, 5);
    EXPECT_EQ(box.size(), QSize(330, 200));
    EXPECT_EQ(box.minimumSize(), QSize(330, 200));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Firmware Upgrade"));
    box.show();
    EXPECT_TRUE(box.testAttribute(Qt::WA_Mapped));
    QPropertyAnimation *slide = animationOf(&box, "pos");
    ASSERT_NE(slide, nullptr);
    ASSERT_TRUE(waitUntilPumping([&] { return slide->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(box.pos(), corner(QUIHelper::getScreenRect(true), box.size()));
    box.close();
}

TEST(QUITipBox2, ZeroSecondsHidesAtOnce)
{
    QUITipBox2 box;
    box.show();
    ASSERT_TRUE(box.isVisible());
    // Zero seconds hides a box that is already on screen within the call itself, with no tick and
    // no event loop.
    box.setTip(QStringLiteral("t"), QStringLiteral("tip"), false, true, 0);
    EXPECT_FALSE(box.isVisible());
}

TEST(QUITipBox2, FadeOfFiveSecondsHidesAfterAboutFourPointThree)
{
    QUITipBox2 box;
    // Started before setTip, so the measured time cannot come out shorter than the fade.
    QElapsedTimer clock;
    clock.start();
    box.setTip(QStringLiteral("t"), QStringLiteral("tip"), false, true, 5);
    box.show();
    QPropertyAnimation *fade = animationOf(&box, "windowOpacity");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 5000);

    // Half-way through the fade by its own clock.
    ASSERT_TRUE(waitUntilPumping([&] { return fade->currentTime() >= 2500; }));
    EXPECT_TRUE(box.isVisible());
    // Half-way through, the opacity is 1 - 0.03125, about 0.97.
    EXPECT_GT(box.windowOpacity(), 0.95);  // 1 - 0.5^5

    ASSERT_TRUE(waitUntilPumping([&] { return !box.isVisible(); }));
    const qint64 hiddenAfter = clock.elapsed();
    // The box hides before the fade ends: 0.87^5 is about 0.5, so at 0.87 * 5 s = 4.35 s half of
    // the opacity is left. The upper limit stays below the full 5 s to prove that.
    EXPECT_GE(hiddenAfter, 4000);
    EXPECT_LE(hiddenAfter, 4800);
}

TEST(QUITipBox2, HoverHoldsTheFadeAndLeaveResumesIt)
{
    QUITipBox2 box;
    box.setTip(QStringLiteral("t"), QStringLiteral("tip"), false, true, 2);  // hides at about 1.74 s
    box.show();
    QPropertyAnimation *fade = animationOf(&box, "windowOpacity");
    ASSERT_NE(fade, nullptr);
    // At 700 of 2000 ms the opacity is 1 - 0.35^5, about 0.995: just below full, and well before
    // the hiding point.
    ASSERT_TRUE(waitUntilPumping([&] { return fade->currentTime() >= 700; }));
    ASSERT_TRUE(box.isVisible());
    EXPECT_LT(box.windowOpacity(), 1.0);

    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once, so the effect can be checked on the next line without a real
    // pointer.
    QCoreApplication::sendEvent(&box, &enter);
    EXPECT_EQ(box.windowOpacity(), 1.0);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Paused);
    // 700 + 1500 = 2200 ms, beyond the 1740 ms at which a running fade would have hidden the box.
    boxtest::spin(1500);  // past the hiding point, were the fade not held: nothing more may follow
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.windowOpacity(), 1.0);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&box, &leave);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntilPumping([&] { return !box.isVisible(); }));
    // A restarted fade needs about 1.74 s to hide the box; one resumed at 700 ms would need only
    // about 1.04 s. The limit lies between the two.
    EXPECT_GE(clock.elapsed(), 1400);  // the whole fade again
}

TEST(QUITipBox2, ClosingStopsTheFade)
{
    QUITipBox2 box;
    box.setTip(QStringLiteral("t"), QStringLiteral("tip"), false, true, 5);
    box.show();
    // Closed right after the start of a five-second fade, so the animation can only be stopped
    // because closing stopped it.
    box.close();
    EXPECT_EQ(animationOf(&box, "windowOpacity")->state(), QAbstractAnimation::Stopped);
}

TEST(QUITipBox2, OutOfRangeSecondsStayInRange)
{
    QUITipBox2 box;
    box.show();
    // Negative seconds act like zero and hide the visible box at once.
    box.setTip(QStringLiteral("t"), QStringLiteral("tip"), false, true, -4);
    EXPECT_FALSE(box.isVisible());
    // Seconds become milliseconds, and this value times 1000 does not fit an int. The duration
    // must stop at the largest int and not wrap around.
    box.setTip(QStringLiteral("t"), QStringLiteral("tip"), false, true, std::numeric_limits<int>::max());
    EXPECT_EQ(animationOf(&box, "windowOpacity")->duration(), std::numeric_limits<int>::max());
    box.close();
}

TEST(QUITipBox2Entry, ShowAndHide)
{
    QUIHelper::showTipBox2(QStringLiteral("Check for Updates"), QStringLiteral("Check for updates fail!"), false,
                           true, 5);
    QUITipBox2 *box = QUITipBox2::Instance();
    EXPECT_EQ(QUITipBox2::Instance(), box);
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(part<QLabel>(box, "QUILabInfo")->text(), QStringLiteral("Check for updates fail!"));
    // Hides the window immediately, whereas hideTipBox only starts a slide and leaves its box
    // visible.
    QUIHelper::hideTipBox2();
    EXPECT_FALSE(box->isVisible());
}

}  // namespace
