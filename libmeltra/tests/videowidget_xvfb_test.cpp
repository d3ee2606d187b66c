// The video widget on a real X server (Xvfb, a child of this program): a
// widget playing a fake_media stream with a border, an OSD item and the
// banner shows the stream's colour on the screen, and the screen grab goes
// as PNG into screenshots/ beside this program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include "bannerwidget.h"
#include "testgui/pixel_checks.h"
#include "yuvwidget.h"
#include "testgui/xvfbchild.h"
#include "videowidget/liveplayback.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

using helpertest::countPixels;
using meltra_test::near;

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

const char kChild[] = "videowidget_xvfb";
const char kShot[] = "videowidget_playing.png";
const QColor kStream(40, 90, 200), kBorder(250, 250, 0), kOsd(255, 0, 255);
const QSize kWidget(400, 300);

TEST(VideoWidgetXvfbChild, DISABLED_PlayAndShoot) {
    ASSERT_TRUE(helpertest::isChild(kChild));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    meltra_test::LivePlayback live(QStringLiteral("none"), VIDEO_PAINTER, QSize(320, 240), kStream, 12);
    meltra_test::TestVideoWidget& w = live.widget;
    WidgetPara p = w.getWidgetPara();
    p.borderWidth = 4;
    p.borderColor = kBorder;
    p.focusColor = kBorder;
    p.bannerVisible = true;
    p.bannerPara.icons = QStringList{QStringLiteral(":/primary/volume.svg")};
    p.bannerPara.names = QStringList{QStringLiteral("cam1_btnSound")};
    p.bannerPara.tips = QStringList{QStringLiteral("sound")};
    p.bannerPara.text = QStringLiteral("Yard");
    w.setWidgetPara(p);
    OsdInfo osd;
    osd.format = 4;
    osd.position = 3;
    QImage mark(24, 16, QImage::Format_ARGB32);
    mark.fill(kOsd);
    osd.image = mark;
    w.appendOsd(osd);
    w.resize(kWidget);
    w.setWindowFlag(Qt::FramelessWindowHint);
    w.move(0, 0);

    // Hidden widgets draw nothing: shown before the stream starts.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    live.play();
    ASSERT_TRUE(meltra_test::serveUntil([&] {
        return !w.heldImage().isNull() && w.videoRectangle().size() == QSize(320, 240);
    }));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&w, &enter);
    ASSERT_TRUE(w.banner()->isVisible());
    const QImage shot = helpertest::showAndGrab(&w).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), kWidget);
    EXPECT_TRUE(shot.save(helpertest::screenshotPath(QLatin1String(kShot))));

    EXPECT_TRUE(near(shot.pixelColor(200, 150), kStream)) << shot.pixelColor(200, 150).name().toStdString();
    EXPECT_GT(countPixels(shot, QRect(0, 0, 2, 300), kBorder), 500) << "the border along the left edge";
    // The OSD item at the bottom right of the inner rectangle (border + 5 in).
    EXPECT_EQ(countPixels(shot, shot.rect(), kOsd), 24 * 16);
    // The banner along the top: its sound button's icon at the right end.
    EXPECT_GT(countPixels(shot, QRect(300, 4, 96, 25), meltra_test::volumeColour()), 20);
    EXPECT_EQ(countPixels(shot, QRect(0, 30, 400, 270), meltra_test::volumeColour()), 0);

    // The OpenGL children are made only on request, in the holder, by the
    // decoding path of the stream.
    EXPECT_EQ(w.yuvChild(), nullptr);
    w.newOpenglWidgets();
    ASSERT_NE(w.yuvChild(), nullptr);
    EXPECT_EQ(w.yuvChild()->parent(), w.holder());
    EXPECT_EQ(w.nv12Child(), nullptr);
    w.freeOpenglWidgets();
    EXPECT_EQ(w.yuvChild(), nullptr);
}

TEST(VideoWidgetOnXvfb, APlayingWidgetShowsItsColourOnTheScreen) {
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QString file = shots + QLatin1Char('/') + QLatin1String(kShot);
    QFile::remove(file);

    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 640x480x24"),
        helpertest::selfChildCommand(QStringLiteral("VideoWidgetXvfbChild.DISABLED_PlayAndShoot")),
        helpertest::xvfbChildEnvironment(kChild, shots), 120000);
    ASSERT_TRUE(helpertest::passedOneTest(child));

    const QImage image(file);
    ASSERT_FALSE(image.isNull()) << "no screenshot at " << file.toStdString();
    EXPECT_EQ(image.size(), kWidget);
    EXPECT_TRUE(near(image.pixelColor(200, 150), kStream));
}

}  // namespace
