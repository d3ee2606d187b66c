// The main window on a real X server (Xvfb) with a screen larger than its
// normal size: under a local and a platform login, left as screenshots
// beside the program, and the title bar's double click between maximised
// and 1344 x 810.

#include <QApplication>
#include <QFile>
#include <QTest>

#include "frmvideosystem_testing.h"
#include "support/clientstyle.h"
#include "testgui/xvfbchild.h"

namespace {

using mainwindowtest::MainWindowFixture;

const char kXvfbChild[] = "frmvideosystem_xvfb";
const QString kServerOptions = QStringLiteral("-screen 0 1920x1080x24");

// The cases carry gtest's DISABLED_ prefix, so an ordinary run passes over them.
// ScreenshotsUnderBothLogins starts them one at a time in a child process on the X server.
class MainWindowXvfbChild : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        // The parent puts the same kXvfbChild into the child's environment. A fatal failure here
        // keeps gtest from running the case's body, so no window is made outside the child.
        ASSERT_TRUE(helpertest::isChild(kXvfbChild));
        MainWindowFixture::SetUp();
        ASSERT_TRUE(loadClientStyle());
    }

    // Shown maximised, drawn, grabbed and saved as `name`.
    void shoot(const QString &name)
    {
        makeWindow();
        window->showMaximized();
        AppData::Maximized = true;
        const QImage shot = helpertest::showAndGrab(window.get());
        ASSERT_FALSE(shot.isNull());
        // The window counts in logical pixels, the grabbed image in device pixels: at a ratio of
        // 2, a 1344 x 810 window gives a 2688 x 1620 image.
        EXPECT_EQ(shot.size(), window->size() * shot.devicePixelRatio());
        // The title bar is drawn: its pixels are not all of one colour.
        const QImage top = shot.copy(QRect(QPoint(0, 0), child<QWidget>("widgetTop")->size() * shot.devicePixelRatio()));
        bool varied = false;
        // One row at half height is compared with its leftmost pixel up to the first difference. A
        // bar without width never enters the loop and fails the check too.
        for (int x = 0; x < top.width() && !varied; ++x) {
            varied = top.pixel(x, top.height() / 2) != top.pixel(0, top.height() / 2);
        }
        EXPECT_TRUE(varied);
        EXPECT_TRUE(shot.save(helpertest::screenshotPath(name)));
    }
};

TEST_F(MainWindowXvfbChild, DISABLED_LocalLogin)
{
    shoot(QStringLiteral("frmvideosystem_local.png"));

    auto *top = child<QWidget>("widgetTop");
    QTest::mouseDClick(top, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(logintest::waitUntil([&] { return !window->isMaximized() && window->size() == QSize(1344, 810); }));
    // The tool tip names what the next click does, not the present state: "Maximize" on the normal
    // window, "Normal" on the maximised one.
    EXPECT_EQ(child<QPushButton>("btnMenuMax")->toolTip(), QStringLiteral("Maximize"));
    EXPECT_FALSE(AppData::Maximized);

    QTest::mouseDClick(top, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(logintest::waitUntil([&] { return window->isMaximized(); }));
    EXPECT_EQ(child<QPushButton>("btnMenuMax")->toolTip(), QStringLiteral("Normal"));
    EXPECT_TRUE(AppData::Maximized);
}

TEST_F(MainWindowXvfbChild, DISABLED_PlatformLogin)
{
    // Signed in before shoot(), which builds the window, so that the window is built under the
    // platform login.
    signInPlatform();
    shoot(QStringLiteral("frmvideosystem_platform.png"));
    EXPECT_EQ(window->navButtons().size(), 3);
}

TEST(MainWindowOnXvfb, ScreenshotsUnderBothLogins)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    struct Run {
        const char *test;
        const char *shot;
    };
    for (const Run &run : {Run{"MainWindowXvfbChild.DISABLED_LocalLogin", "frmvideosystem_local.png"},
                           Run{"MainWindowXvfbChild.DISABLED_PlatformLogin", "frmvideosystem_platform.png"}}) {
        SCOPED_TRACE(run.test);
        const QString name = shots + QLatin1Char('/') + QLatin1String(run.shot);
        // A picture left by an earlier run would satisfy the last check even if this child saved
        // none.
        QFile::remove(name);
        const helpertest::ChildResult child =
            helpertest::runUnderXvfb(xvfbRun, kServerOptions, helpertest::selfChildCommand(QLatin1String(run.test)),
                                     helpertest::xvfbChildEnvironment(kXvfbChild, shots), 180000);
        // A gtest run whose filter matches no case also ends with success, so the child's result
        // is checked for one passed test.
        EXPECT_TRUE(helpertest::passedOneTest(child)) << child.output.toStdString();
        EXPECT_FALSE(QImage(name).isNull());
    }
}

}  // namespace
