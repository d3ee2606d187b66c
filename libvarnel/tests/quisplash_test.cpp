/*
 * Checks the splash window directly and through QUIHelper's show and hide calls. Most of it turns
 * on setInfo, which sets the text, two font sizes and an optional count-down and then resizes the
 * window. The label accessors find their widgets by object name, and closing is observed through
 * ticks. The last test compares the shared splash with a modal one that blocks until it closes
 * itself.
 */
#include <QLabel>
#include <QTranslator>

#include <gtest/gtest.h>

#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "offscreen_application.h"
#include "quisplash.h"
#include "support/boxtest.h"

using boxtest::part;

namespace {

QLabel *info(const QUISplash &splash)
{
    return part<QLabel>(&splash, "QUILabInfo");
}

QLabel *countDown(const QUISplash &splash)
{
    return part<QLabel>(&splash, "QUILabCountDown");
}

TEST(QUISplash, FormAndStartText)
{
    QUISplash splash;
    EXPECT_EQ(splash.objectName(), QStringLiteral("QUISplash"));
    EXPECT_EQ(splash.property("form"), QVariant(true));
    EXPECT_EQ(part<QWidget>(&splash, "QUIWidgetMain")->property("form"), QVariant(QStringLiteral("context")));
    EXPECT_EQ(splash.windowType(), Qt::Tool);
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt stores window opacity in steps of 1/255, so 0.7 reads back as about 0.698 and needs a
    // tolerance.
    EXPECT_NEAR(splash.windowOpacity(), 0.7, 0.01);

    EXPECT_EQ(info(splash)->text(), QStringLiteral("请稍等, 正在疯狂努力加载中..."));
    EXPECT_EQ(info(splash)->font().pixelSize(), QUIConfig::FontSize + 18);
    EXPECT_EQ(countDown(splash)->font().pixelSize(), QUIConfig::FontSize + 5);
    EXPECT_FALSE(countDown(splash)->isVisibleTo(&splash));
}

TEST(QUISplash, FontsOfTheGivenPixelSizes)
{
    QUISplash splash;
    // After the text come the pixel sizes of the message and of the count-down, then the seconds
    // and the flag that shows the count-down label.
    splash.setInfo(QStringLiteral("Press the key 'ESC' to exit the full screen"), 15, 11, 3, true);
    EXPECT_EQ(info(splash)->text(), QStringLiteral("Press the key 'ESC' to exit the full screen"));
    EXPECT_EQ(info(splash)->font().pixelSize(), 15);
    EXPECT_EQ(countDown(splash)->font().pixelSize(), 11);

    // Sizes of 0 or less leave the fonts as they were.
    splash.setInfo(QStringLiteral("other"), 0, -1);
    EXPECT_EQ(info(splash)->font().pixelSize(), 15);
    EXPECT_EQ(countDown(splash)->font().pixelSize(), 11);
}

TEST(QUISplash, CountDownLabelOnlyWithFlagAndPositiveSeconds)
{
    struct Row {
        bool flag;
        int seconds;
        bool shown;
        const char *text;
    };
    // The label needs both the flag and a positive number. With the flag and -2 seconds a text is
    // still written, reading "1 s", but the label stays hidden.
    const Row rows[] = {
        {true, 3, true, "Shut down countdown 3 s"},
        {true, 0, false, ""},
        {true, -2, false, "Shut down countdown 1 s"},
        {false, 3, false, ""},
        {false, 0, false, ""},
    };
    for (const Row &row : rows) {
        QUISplash splash;
        splash.setInfo(QStringLiteral("notice"), 15, 0, row.seconds, row.flag);
        EXPECT_EQ(countDown(splash)->isVisibleTo(&splash), row.shown) << row.flag << " " << row.seconds;
        EXPECT_EQ(countDown(splash)->text(), QString::fromLatin1(row.text)) << row.flag << " " << row.seconds;
    }
}

TEST(QUISplash, ClosesByCountDownKeepingItsNumber)
{
    QUISplash splash;
    // Unlike the message box, the splash does not count its text down: it still reads "2 s" after
    // the first tick and the second tick closes it.
    splash.setInfo(QStringLiteral("notice"), 15, 0, 2, true);
    splash.show();
    boxtest::TickCounter ticks(&splash);
    ASSERT_TRUE(ticks.next());
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(countDown(splash)->text(), QStringLiteral("Shut down countdown 2 s"));
    ASSERT_TRUE(ticks.next());
    EXPECT_FALSE(splash.isVisible());
}

TEST(QUISplash, MinimumSizeAndTheOnePixelRule)
{
    QUISplash splash;
    // The wide text comes first so that the window is clearly larger than its minimum before the
    // short texts follow.
    splash.setInfo(QString(200, QLatin1Char('w')), 20, 0);
    EXPECT_GT(splash.width(), 421);
    // The first short text gets the plain minimum of 420. The second would repeat that size and
    // gets 421, and the third can go back to 420.
    const QSize expected[] = {{420, 100}, {421, 100}, {420, 100}};
    for (const QSize &size : expected) {
        splash.setInfo(QStringLiteral("ok"), 12, 0);
        EXPECT_EQ(splash.size(), size);
    }
}

TEST(QUISplash, ShownCentred)
{
    QWidget base;
    base.setGeometry(100, 50, 200, 100);
    QUIHelper::centerBaseForm = &base;
    QUISplash splash;
    splash.setInfo(QStringLiteral("notice"), 15, 0);
    splash.show();
    // The centre of the base is (200, 100). A splash of 420x100 therefore lands at (-10, 50): it
    // is not pushed back onto the screen.
    EXPECT_EQ(splash.pos(), QPoint(100 + 100 - splash.width() / 2, 50 + 50 - splash.height() / 2));
    // The base lives on this stack, so the global must not keep pointing to it after the test.
    QUIHelper::centerBaseForm = nullptr;
}

TEST(QUISplash, TranslatedCountDown)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/language/varnel_zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    QUISplash splash;
    splash.setInfo(QStringLiteral("notice"), 15, 0, 3, true);
    EXPECT_EQ(countDown(splash)->text(), QStringLiteral("关闭倒计时3秒"));
    QCoreApplication::removeTranslator(&translator);
}

TEST(QUISplashEntry, SharedAndModalSplash)
{
    QUIHelper::showSplashInfo(QStringLiteral("Please turn off the patrol first"), 15, 0, 3, false, false);
    QUISplash *shared = QUISplash::Instance();
    EXPECT_TRUE(shared->isVisible());
    EXPECT_EQ(shared->parent(), nullptr);
    EXPECT_EQ(info(*shared)->text(), QStringLiteral("Please turn off the patrol first"));
    QUIHelper::hideSplashInfo();
    EXPECT_FALSE(shared->isVisible());

    // The modal splash runs until its own count-down closes it.
    QElapsedTimer clock;
    clock.start();
    // The last two arguments turn on the count-down label and the modal mode. The call blocks for
    // the one second given.
    QUIHelper::showSplashInfo(QStringLiteral("modal"), 15, 0, 1, true, true);
    // The limit leaves room for a slow machine and still shows that the count-down ended the call.
    EXPECT_LT(clock.elapsed(), 3000);
    // The shared splash keeps its earlier text, so the modal call used a window of its own.
    EXPECT_EQ(info(*shared)->text(), QStringLiteral("Please turn off the patrol first"));
}

}  // namespace
