// The video widget showing a real live thread (Drevik over the scripted
// device, real FFmpeg): the probe's answer picks painted pictures or the
// hardware stand-in, the thread is told, the colour of the stream shows, and
// play finish removes the stand-in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <tarvlog/captureappender.h>

#include <atomic>
#include <memory>

#include "core_codec/hwdecodesolution.h"
#include "core_d3d/nv12d3d9widget.h"
#include "core_video/ffmpegvideothread.h"
#include "videowidget/liveplayback.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

using meltra_test::LivePlayback;
using meltra_test::near;
using meltra_test::ProbeScope;
using meltra_test::serveUntil;

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

const QColor kTeal(30, 160, 150);

QColor centreOf(QWidget* w) {
    const QImage g = w->grab().toImage();
    if (g.isNull()) return QColor();
    return g.pixelColor(g.width() / 2, g.height() / 2);
}

TEST(VideoWidgetLive, WithoutHardwareSupportThePicturesArePaintedOnTheOverlay) {
    ProbeScope probe(false);
    ScopedLogCapture log({QStringLiteral("meltr")});
    LivePlayback live(QStringLiteral("dxva2"), VIDEO_D3D9, QSize(1920, 1080), kTeal, 6);
    live.showAndPlay(QSize(480, 270));
    ASSERT_TRUE(serveUntil([&] { return !live.widget.heldImage().isNull(); }));
    EXPECT_EQ(live.widget.workingMode(), VIDEO_PAINTER);
    EXPECT_EQ(live.thread.getVideoMode(), VIDEO_PAINTER);
    EXPECT_EQ(live.thread.getHardware(), QStringLiteral("none"));
    EXPECT_EQ(log->count(QStringLiteral("(absvwgt) H264 1920*1080 --> hw none"), Logger::Info), 1)
        << log->messages().join('\n').toStdString();
    EXPECT_GE(probe.probe->calls, 1);

    // The stand-in made at play start stays hidden; the overlay shows the colour.
    ASSERT_NE(live.widget.d3d9Child(), nullptr);
    EXPECT_FALSE(live.widget.d3d9Child()->isVisible());
    EXPECT_TRUE(live.widget.overlay()->isVisible());
    ASSERT_TRUE(serveUntil([&] { return live.widget.videoRectangle() == QRect(-1, -1, 480, 270); }))
        << "the size reported by the thread fits the picture";
    EXPECT_TRUE(near(centreOf(&live.widget), kTeal)) << centreOf(&live.widget).name().toStdString();
}

TEST(VideoWidgetLive, WithHardwareSupportTheStandInShowsThePicture) {
    ProbeScope probe(true);
    ScopedLogCapture log({QStringLiteral("meltr")});
    LivePlayback live(QStringLiteral("dxva2"), VIDEO_D3D9, QSize(320, 240), kTeal, 12);
    live.showAndPlay(QSize(320, 240));
    ASSERT_TRUE(serveUntil([&] {
        return live.widget.d3d9Child() != nullptr && !live.widget.imageRectangle().isEmpty() &&
               near(centreOf(live.widget.d3d9Child()), kTeal);
    }));
    EXPECT_EQ(live.widget.workingMode(), VIDEO_D3D9);
    EXPECT_EQ(live.thread.getVideoMode(), VIDEO_D3D9);
    EXPECT_EQ(live.thread.getHardware(), QStringLiteral("dxva2"));
    EXPECT_EQ(log->count(QStringLiteral("(absvwgt) H264 320*240 --> hw dxva2"), Logger::Info), 1);
    EXPECT_TRUE(live.widget.d3d9Child()->isVisible());
    EXPECT_FALSE(live.widget.overlay()->isVisible());
    EXPECT_TRUE(live.widget.heldImage().isNull()) << "nothing is painted in this mode";

    // Play finish removes the stand-in and reports it.
    QSignalSpy finished(&live.widget, &AbstractVideoWidget::sig_receivePlayFinsh);
    live.thread.stop();
    ASSERT_TRUE(serveUntil([&] { return live.thread.ended(); }));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(live.widget.d3d9Child(), nullptr);
    EXPECT_FALSE(live.widget.timer()->isActive());
}

TEST(VideoWidgetLive, SoftwareDecodingAsksNoProbeAndPaints) {
    ProbeScope probe(true);
    ScopedLogCapture log({QStringLiteral("meltr")});
    LivePlayback live(QStringLiteral("none"), VIDEO_PAINTER, QSize(320, 240), kTeal, 6);
    live.showAndPlay(QSize(320, 240));
    ASSERT_TRUE(serveUntil([&] { return !live.widget.heldImage().isNull(); }));
    EXPECT_EQ(probe.probe->calls, 0);
    EXPECT_EQ(log->count(QStringLiteral("(absvwgt)")), 0);
    EXPECT_EQ(live.widget.d3d9Child(), nullptr);
    EXPECT_TRUE(live.widget.getIsRunning());
    ASSERT_TRUE(serveUntil([&] { return live.widget.videoRectangle() == QRect(-1, -1, 320, 240); }));
    EXPECT_TRUE(near(centreOf(&live.widget), kTeal));
}

TEST(VideoWidgetLive, FramesFromAThreadThatIsNotShownAreIgnored) {
    ProbeScope probe(false);
    LivePlayback live(QStringLiteral("none"), VIDEO_PAINTER, QSize(320, 240), kTeal, 6);
    QObject other;
    live.widget.setVideoThread(&other);
    live.widget.resize(320, 240);
    live.widget.show();
    std::atomic<int> emitted{0};
    QObject::connect(&live.thread, &AbstractVideoThread::receiveImage, &live.thread,
                     [&](const QImage&, int) { ++emitted; }, Qt::DirectConnection);
    live.play();
    // Every picture was sent; the queued calls to the widget are served after.
    ASSERT_TRUE(serveUntil([&] { return emitted >= 6 && live.widget.getIsRunning(); }));
    live.thread.stop();
    ASSERT_TRUE(serveUntil([&] { return live.thread.ended(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(live.widget.heldImage().isNull());
    // The same thread's pictures show once it is the attached one.
    live.widget.setVideoThread(&live.thread);
    live.widget.setRunning(true);
    emit live.thread.receiveImage(QImage(8, 8, QImage::Format_RGB888), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(live.widget.heldImage().isNull());
}

// The FFmpeg source thread asks for its render choice over a blocking call
// before its hardware step: without hardware support the widget switches it
// to software there, so a stream asked for with "dxva2" still paints on a
// machine that has no decoding device at all.
TEST(VideoWidgetLive, FFmpegThreadIsSwitchedToSoftwareBeforeItsHardwareStep) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("teal.mkv"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x1ea096:s=320x240:r=25:d=2", "-c:v",
                  "libx264", "-pix_fmt", "yuv420p", file});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();

    ProbeScope probe(false);
    ScopedLogCapture log({QStringLiteral("meltr")});
    FFmpegVideoThread thread;
    thread.setVideoUrl(file);
    thread.setHardware(QStringLiteral("dxva2"));
    thread.setVideoMode(VIDEO_D3D9);
    thread.setOpenSleepTime(200);
    thread.previewRef() = 1;
    meltra_test::TestVideoWidget widget;
    VideoPara v;
    v.hardware = QStringLiteral("dxva2");
    widget.setVideoPara(v);
    WidgetPara p = widget.getWidgetPara();
    p.videoMode = VIDEO_D3D9;
    widget.setWidgetPara(p);
    widget.attach(&thread);
    widget.resize(320, 240);
    widget.show();
    thread.play();

    const bool painted = serveUntil([&] { return !widget.heldImage().isNull() && near(centreOf(&widget), kTeal); });
    thread.stop();
    EXPECT_TRUE(serveUntil([&] { return thread.isFinished(); }));
    thread.wait();
    widget.detach();
    ASSERT_TRUE(painted) << log->messages().join('\n').toStdString();
    EXPECT_GE(probe.probe->calls, 1);
    EXPECT_EQ(thread.getHardware(), QStringLiteral("none"));
    EXPECT_EQ(thread.getVideoMode(), VIDEO_PAINTER);
    EXPECT_EQ(widget.workingMode(), VIDEO_PAINTER);
    EXPECT_EQ(log->count(QStringLiteral("create hw ctx err")), 0) << "the hardware step never saw dxva2";
    // Each open asks again (the file's end reopens it); never with hardware.
    EXPECT_GE(log->count(QStringLiteral("(absvwgt) H264 320*240 --> hw none"), Logger::Info), 1);
    EXPECT_EQ(log->count(QStringLiteral("--> hw dxva2")), 0);
}

}  // namespace
