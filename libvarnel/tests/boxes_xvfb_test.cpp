// The message box and the sliding tip box on a real X server (Xvfb) whose
// work area leaves a 40-pixel panel at the bottom: placement against the
// available area and the whole screen, and screenshots written as PNG into
// the build folder (screenshots/).

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <gtest/gtest.h>

#include "helper/quihelper.h"
#include "offscreen_application.h"
#include "quimessagebox.h"
#include "quitipbox.h"
#include "testgui/pixel_checks.h"
#include "testgui/xvfbchild.h"
#include "testsupport/wait_qt.h"

namespace {

const char kXvfbChild[] = "boxes_xvfb";
const QSize kScreen(1280, 720);
const QRect kWorkArea(0, 0, 1280, 680);

using helpertest::countPixels;
using ostrel::testsupport::waitUntilPumping;

// Whether the X server shows more than `least` pixels of `colour` in `area`
// of the screen.
bool screenShows(const QRect &area, const QColor &colour, int least)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return countPixels(image, area, colour) > least;
}

bool exposed(const QWidget *box)
{
    return box->windowHandle() && box->windowHandle()->isExposed();
}

bool sliding(const QWidget *box)
{
    for (const QPropertyAnimation *animation : box->findChildren<QPropertyAnimation *>()) {
        if (animation->state() != QAbstractAnimation::Stopped) {
            return true;
        }
    }
    return false;
}

QImage screenshot(const QString &name)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(image.save(helpertest::screenshotPath(name))) << name.toStdString();
    return image;
}

TEST(BoxesXvfbChild, DISABLED_ShowAndShoot)
{
    ASSERT_TRUE(helpertest::isChild(kXvfbChild));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(QUIHelper::getScreenRect(false), QRect(QPoint(0, 0), kScreen));
    ASSERT_EQ(QUIHelper::getScreenRect(true), kWorkArea);

    QUIHelper::showMessageBoxInfo(QStringLiteral("Confirm"), QStringLiteral("Save Success"), 0, false);
    QUIMessageBox *box = QUIMessageBox::Instance();
    const QLabel *icon = box->findChild<QLabel *>(QStringLiteral("QUILabIconMain"));
    const QRect iconOnScreen(icon->mapToGlobal(QPoint(0, 0)), icon->size());
    // Mapped, painted and on the screen (screenshots are taken every 50 ms).
    waitUntilPumping([&] { return exposed(box) && screenShows(iconOnScreen, QColor(0, 0, 255), 600); }, 30000, 50);
    EXPECT_EQ(box->pos(), QPoint(640 - box->width() / 2, 340 - box->height() / 2));
    const QImage info = screenshot(QStringLiteral("messagebox_info.png"));
    EXPECT_GT(countPixels(info, iconOnScreen, QColor(0, 0, 255)), 600);  // the 30 x 30 information sign
    box->close();

    for (bool fullScreen : {false, true}) {
        QUIHelper::showTipBox(QStringLiteral("Record Download"), QStringLiteral("Download finished"), fullScreen,
                              true, 0);
        QUITipBox *tip = QUITipBox::Instance();
        // Slid into its corner and painted there.
        waitUntilPumping(
            [&] {
                const QRect closeOnScreen(tip->x() + tip->width() - 31, tip->y(), 31, 31);
                return !sliding(tip) && screenShows(closeOnScreen, QColor(255, 0, 255), 150);
            },
            30000, 50);
        const int bottom = fullScreen ? kScreen.height() : kWorkArea.height();
        EXPECT_EQ(tip->pos(), QPoint(kScreen.width() - tip->width(), bottom - tip->height())) << fullScreen;
        const QImage corner = screenshot(fullScreen ? QStringLiteral("tipbox_screen_corner.png")
                                                    : QStringLiteral("tipbox_corner.png"));
        // The close button's picture sits at the right end of the title bar.
        const QRect closeOnScreen(tip->x() + tip->width() - 31, tip->y(), 31, 31);
        EXPECT_GT(countPixels(corner, closeOnScreen, QColor(255, 0, 255)), 150) << fullScreen;
        tip->close();
        ASSERT_TRUE(waitUntilPumping([&] { return !exposed(tip); }));  // unmapped by the server
    }
}

TEST(BoxesOnXvfb, PlacementAndScreenshots)
{
    const QString xvfbRun = helpertest::findXvfbRun();
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xvfbRun.isEmpty() || xprop.isEmpty()) {
        GTEST_SKIP() << "Xvfb (xvfb-run) or xprop is not installed";
    }
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QStringList names = {QStringLiteral("messagebox_info.png"), QStringLiteral("tipbox_corner.png"),
                               QStringLiteral("tipbox_screen_corner.png")};
    for (const QString &name : names) {
        QFile::remove(shots + QLatin1Char('/') + name);
    }

    // A panel-sized work area, as a desktop with a task bar announces it, is
    // set on the root window before the child connects; -noreset keeps the
    // server (and the property) when xprop disconnects.
    const QString script = QStringLiteral("%1 -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '%2, %3, %4, %5' && "
                                          "exec \"$@\"")
                               .arg(xprop)
                               .arg(kWorkArea.x())
                               .arg(kWorkArea.y())
                               .arg(kWorkArea.width())
                               .arg(kWorkArea.height());
    const QStringList command = QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh")} +
                                helpertest::selfChildCommand(QStringLiteral("BoxesXvfbChild.DISABLED_ShowAndShoot"));
    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 %1x%2x24 -noreset").arg(kScreen.width()).arg(kScreen.height()), command,
        helpertest::xvfbChildEnvironment(kXvfbChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(child));

    for (const QString &name : names) {
        const QImage image(shots + QLatin1Char('/') + name);
        EXPECT_EQ(image.size(), kScreen) << name.toStdString();
    }
}

}  // namespace
