// The first picture end to end: a live video widget in a real window (a
// child of this program under Xvfb) shows the four-quarter picture that the
// fake Drevik camera streams over UDP and KCP to a real Drevik device, and
// the screen grab goes as PNG into screenshots/ beside this program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <memory>

#include <tarvlog/captureappender.h>

#include "cameras/drevikcamerarig.h"
#include "core_codec/hwdecodeprobe.h"
#include "core_codec/hwdecodesolution.h"
#include "core_live/livevideowidget.h"
#include "fake_media/media_source.h"
#include "meltra.h"
#include "testgui/xvfbchild.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

const char kChild[] = "drevikcamera_window";
const char kShot[] = "drevikcamera_live_window.png";
const QSize kWidget(320, 240);
const QPoint kCentres[4] = {{80, 60}, {240, 60}, {80, 180}, {240, 180}};

// Software decoding: this machine has no hardware decoder to ask.
class NoProbe : public HwDecodeProbe {
public:
    bool probe(const QList<QSize>&, const Found&) override { return false; }
};

bool serveUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

bool nearQuarter(const QImage& shot, int quarter) {
    const auto colours = fake_media::quadrantColours();
    const QColor got = shot.pixelColor(kCentres[quarter]);
    return std::abs(got.red() - colours[quarter].r) <= 12 && std::abs(got.green() - colours[quarter].g) <= 12 &&
           std::abs(got.blue() - colours[quarter].b) <= 12;
}

TEST(DrevikCameraWindowChild, DISABLED_LiveWidgetShowsTheCamera) {
    ASSERT_TRUE(helpertest::isChild(kChild));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    HwDecodeSolution::setProbe(std::make_shared<NoProbe>());
    ASSERT_TRUE(Meltra::init());
    {
        meltra_test::DrevikCameraStream stream;
        stream.video = fake_media::makeQuadrantFrames({fake_media::VideoCodec::H264, 320, 240, 25, {}}, 50);
        meltra_test::DrevikCameraRig rig(stream);
        ASSERT_TRUE(rig.facade());

        LiveVideoWidget w(TransDrevik);
        WidgetPara p = w.getWidgetPara();
        p.videoMode = VIDEO_PAINTER;
        w.setWidgetPara(p);
        w.setWindowFlag(Qt::FramelessWindowHint);
        w.resize(kWidget);
        w.move(0, 0);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

        ScopedLogCapture log({QStringLiteral("meltr")});
        ASSERT_TRUE(w.init(rig.facade(), 0, 1)) << log->messages().join('\n').toStdString();
        ASSERT_TRUE(w.start()) << log->messages().join('\n').toStdString();
        w.playStart(0);
        QImage shot;
        const bool shown = serveUntil([&] {
            shot = helpertest::showAndGrab(&w).convertToFormat(QImage::Format_RGB32);
            if (shot.size() != kWidget) return false;
            for (int q = 0; q < 4; ++q)
                if (!nearQuarter(shot, q)) return false;
            return true;
        });
        if (!shot.isNull()) EXPECT_TRUE(shot.save(helpertest::screenshotPath(QLatin1String(kShot))));
        EXPECT_TRUE(shown) << "the camera's picture never filled the window\n"
                           << log->messages().join('\n').toStdString();
        EXPECT_GE(rig.liveStarts(), 1u);
        w.stop(true);
        // The thread's last calls to the widget are served while it ends.
        serveUntil([&] { return rig.liveStops() >= 1; });
    }
    Meltra::release();
    HwDecodeSolution::setProbe(nullptr);
}

TEST(DrevikCameraWindow, TheCamerasPictureReachesALiveWidgetOnTheScreen) {
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QString file = shots + QLatin1Char('/') + QLatin1String(kShot);
    QFile::remove(file);

    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 640x480x24"),
        helpertest::selfChildCommand(QStringLiteral("DrevikCameraWindowChild.DISABLED_LiveWidgetShowsTheCamera")),
        helpertest::xvfbChildEnvironment(kChild, shots), 180000);
    ASSERT_TRUE(helpertest::passedOneTest(child));

    const QImage image(file);
    ASSERT_FALSE(image.isNull()) << "no screenshot at " << file.toStdString();
    EXPECT_EQ(image.size(), kWidget);
    for (int q = 0; q < 4; ++q) EXPECT_TRUE(nearQuarter(image.convertToFormat(QImage::Format_RGB32), q)) << q;
}

}  // namespace
