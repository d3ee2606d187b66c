// The first picture end to end: a live video widget in a real window (a
// child of this program under Xvfb) shows the four-quarter picture that the
// fake Drevik camera streams over UDP and KCP to a real Drevik device, and
// the same from the fake Tolvan camera over TCP; four widgets sharing the
// Drevik stream fill a 2 x 2 grid of the video box, and sixteen keep the
// picture in every layout's cell size and after the window is resized. The screen grabs go as
// PNG into screenshots/ beside this program. The camera libraries are
// process-wide, so each run is a child of its own. And a playback widget
// shows a recording from the fake camera's storage card.
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QDateTime>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <tarvlog/captureappender.h>

#include "cameras/drevikcamerarig.h"
#include "cameras/tolvancamerarig.h"
#include "cameras/windowrun.h"
#include "core_codec/hwdecodeprobe.h"
#include "core_codec/hwdecodesolution.h"
#include "core_common/wyvmessagepara.h"
#include "core_live/livevideowidget.h"
#include "core_vod/vodwidget.h"
#include "fake_media/media_source.h"
#include "meltra.h"
#include "testgui/xvfbchild.h"
#include "videobox.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

namespace {

using meltra_test::LibraryScope;
using meltra_test::serveUntil;
using meltra_test::ShownLive;

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

const char kChild[] = "drevikcamera_window";
const QSize kWidget(320, 240);

// Whether each colour of the picture lies in its quarter of `area` of `shot`.
bool showsQuarters(const QImage& shot, const QRect& area) {
    if (shot.isNull()) return false;
    const auto colours = fake_media::quadrantColours();
    for (int q = 0; q < 4; ++q) {
        const QPoint centre(area.x() + area.width() * (1 + 2 * (q % 2)) / 4,
                            area.y() + area.height() * (1 + 2 * (q / 2)) / 4);
        if (!shot.rect().contains(centre)) return false;
        const QColor got = shot.pixelColor(centre);
        if (std::abs(got.red() - colours[q].r) > 8 || std::abs(got.green() - colours[q].g) > 8 ||
            std::abs(got.blue() - colours[q].b) > 8)
            return false;
    }
    return true;
}

QImage screen(QWidget* w) { return helpertest::showAndGrab(w).convertToFormat(QImage::Format_RGB32); }

// Stops the widget; the threads' last calls to it are served while they end.
void stopAndServe(ShownLive& w) {
    const auto threads = w.threads();
    w.stop(true);
    for (const auto& t : threads) EXPECT_TRUE(serveUntil([&] { return !t->isRunning(); }));
}

void prepare(AbstractVideoWidget& w) {
    WidgetPara p = w.getWidgetPara();
    p.videoMode = VIDEO_PAINTER;
    w.setWidgetPara(p);
}

// Shows a live widget of channel 0's main stream of `device` in a window of
// its own until the screen shows the picture; the screenshot goes to `shot`.
void showLive(const QSharedPointer<WyvNetDevice>& device, WyvTransportProtocol transport, const char* shot,
              const std::function<void()>& afterStart = {}) {
    ScopedLogCapture log({QStringLiteral("meltr")});
    ShownLive w(transport);
    prepare(w);
    w.setWindowFlag(Qt::FramelessWindowHint);
    w.resize(kWidget);
    w.move(0, 0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(w.init(device, 0, 1)) << log->messages().join('\n').toStdString();
    ASSERT_TRUE(w.start()) << log->messages().join('\n').toStdString();
    w.playStart(0);
    if (afterStart) afterStart();
    QImage grabbed;
    const bool shown = serveUntil([&] {
        grabbed = screen(&w);
        return showsQuarters(grabbed, QRect(QPoint(0, 0), kWidget));
    });
    std::printf("first picture on the screen %lld ms after start()\n", static_cast<long long>(sinceStart.elapsed()));
    if (!grabbed.isNull()) EXPECT_TRUE(grabbed.save(helpertest::screenshotPath(QLatin1String(shot))));
    EXPECT_TRUE(shown) << "the camera's picture never filled the window\n" << log->messages().join('\n').toStdString();
    EXPECT_TRUE(showsQuarters(w.grab().toImage().convertToFormat(QImage::Format_RGB32), QRect(QPoint(0, 0), kWidget)))
        << "the widget's own pixels";
    stopAndServe(w);
}

std::vector<fake_media::Bytes> quarterFrames(int count) {
    return fake_media::makeQuadrantFrames({fake_media::VideoCodec::H264, 320, 240, 25, {}}, count);
}

// The library with a fake Drevik camera streaming the four-quarter
// picture; the rig outlives the library, as in the runs above.
struct QuarterCamera {
    QuarterCamera() {
        meltra_test::DrevikCameraStream stream;
        stream.video = quarterFrames(50);
        if (library.ok) rig.emplace(stream);
    }
    std::optional<meltra_test::DrevikCameraRig> rig;
    LibraryScope library;
};

// A 640 x 480 window of `count` live cells laid out by the video box's `layout`.
struct GridPanel {
    GridPanel(int count, void (VideoBox::*layout)(int)) {
        panel.setWindowFlag(Qt::FramelessWindowHint);
        panel.resize(640, 480);
        panel.move(0, 0);
        auto* grid = new QGridLayout(&panel);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        QWidgetList cells;
        for (int i = 0; i < count; ++i) {
            auto* w = new ShownLive(TransDrevik, &panel);
            prepare(*w);
            widgets.push_back(w);
            cells << w;
        }
        box.setLayout(grid);
        box.setWidgets(cells);
        (box.*layout)(0);
    }
    // Shows the window and starts every cell on channel 0's main stream of the camera.
    void showAndStart(const QuarterCamera& camera) {
        ASSERT_TRUE(camera.library.ok);
        ASSERT_TRUE(camera.rig && camera.rig->facade());
        const QSharedPointer<WyvNetDevice> device = camera.rig->facade();
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        for (ShownLive* w : widgets) {
            ASSERT_TRUE(w->init(device, 0, 1));
            ASSERT_TRUE(w->start());
            w->playStart(0);
        }
    }
    QWidget panel;
    VideoBox box;
    std::vector<ShownLive*> widgets;
};


TEST(DrevikCameraWindowChild, DISABLED_Drevik) {
    ASSERT_TRUE(helpertest::isChild(kChild));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The rig outlives the library: the library's release drops the live
    // sets' handles to the rig's device, which must go before its runtime.
    std::optional<meltra_test::DrevikCameraRig> rigHolder;
    LibraryScope library;
    ASSERT_TRUE(library.ok);
    meltra_test::DrevikCameraStream stream;
    stream.video = quarterFrames(50);
    meltra_test::DrevikCameraRig& rig = rigHolder.emplace(stream);
    ASSERT_TRUE(rig.facade());
    showLive(rig.facade(), TransDrevik, "drevikcamera_live_window.png");
    EXPECT_GE(rig.liveStarts(), 1u);
}

TEST(DrevikCameraWindowChild, DISABLED_Tolvan) {
    ASSERT_TRUE(helpertest::isChild(kChild));
    std::optional<meltra_test::TolvanCameraRig> rigHolder;  // outlives the library, as above
    LibraryScope library;
    ASSERT_TRUE(library.ok);
    meltra_test::TolvanCameraStream stream;
    stream.video = quarterFrames(50);
    meltra_test::TolvanCameraRig& rig = rigHolder.emplace(stream);
    ASSERT_TRUE(rig.facade());
    // The record the rig logs in with offers RTSP alone; this run streams
    // over the camera's own protocol (the record's default set).
    const QSharedPointer<DeviceAbstract> device = rig.facade()->device();
    ASSERT_FALSE(device.isNull());
    WyvDevSrchUserData record = device->getUserData();
    record.netProtocolSet = WyvDevSrchUserData().netProtocolSet;
    device->setUserData(record);
    ASSERT_EQ(rig.facade()->getStreamProtocol(), TransTolvan);
    // The stream opens at the device while the widget's thread polls for it.
    showLive(rig.facade(), TransTolvan, "tolvancamera_live_window.png", [&] { ASSERT_TRUE(rig.openLiveStream()); });
    EXPECT_GE(rig.streamedFrames(), 1);
}

TEST(DrevikCameraWindowChild, DISABLED_Grid) {
    ASSERT_TRUE(helpertest::isChild(kChild));
    QuarterCamera camera;
    GridPanel grid(4, &VideoBox::change_video_4);
    // All four share the camera's one stream.
    ASSERT_NO_FATAL_FAILURE(grid.showAndStart(camera));
    QImage grabbed;
    const bool shown = serveUntil([&] {
        grabbed = screen(&grid.panel);
        for (ShownLive* w : grid.widgets)
            if (!showsQuarters(grabbed, w->geometry())) return false;
        return true;
    });
    if (!grabbed.isNull()) EXPECT_TRUE(grabbed.save(helpertest::screenshotPath(QStringLiteral("drevikcamera_grid_4.png"))));
    EXPECT_TRUE(shown) << "each cell shows the picture";
    EXPECT_EQ(camera.rig->liveStarts(), 1u) << "one stream for the four cells";
    for (ShownLive* w : grid.widgets) stopAndServe(*w);
}

// The size a cell's pictures are converted at: the largest drawn size of
// the cells showing the same thread, never above the stream's own.
QSize convertedSize(const ShownLive* cell, const std::vector<ShownLive*>& cells) {
    QSize wanted;
    for (const ShownLive* other : cells)
        if (!other->threads().empty() && other->threads() == cell->threads()) wanted = wanted.expandedTo(other->drawnSize());
    return wanted.boundedTo(QSize(320, 240));
}

// Sixteen cells sharing the camera's stream through layouts of every cell
// size and a resize of the window: each shown cell holds a picture made at
// its drawn size and shows the four quarters in their places on the screen.
TEST(DrevikCameraWindowChild, DISABLED_GridSizes) {
    ASSERT_TRUE(helpertest::isChild(kChild));
    QuarterCamera camera;
    GridPanel grid(16, &VideoBox::change_video_16);
    ASSERT_NO_FATAL_FAILURE(grid.showAndStart(camera));

    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"16 cells", [&] { grid.box.change_video_16(0); }},
        {"1 large and 5 small cells", [&] { grid.box.change_video_6(0); }},
        {"4 cells", [&] { grid.box.change_video_4(0); }},
        {"16 cells in a smaller window", [&] {
             grid.box.change_video_16(0);
             grid.panel.resize(400, 300);
         }},
        {"1 cell in the smaller window", [&] { grid.box.change_video_1(0); }},
    };
    QImage grabbed;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply();
        QString last;
        const bool shown = serveUntil([&] {
            grabbed = screen(&grid.panel);
            for (ShownLive* w : grid.widgets) {
                if (!w->isVisible()) continue;
                const QSize want = convertedSize(w, grid.widgets);
                if (w->heldPicture() != want) {
                    last = QStringLiteral("a cell holds %1x%2 for %3x%4")
                               .arg(w->heldPicture().width())
                               .arg(w->heldPicture().height())
                               .arg(want.width())
                               .arg(want.height());
                    return false;
                }
                if (!showsQuarters(grabbed, w->geometry())) {
                    last = QStringLiteral("a cell of %1x%2 lacks its quarters").arg(w->width()).arg(w->height());
                    return false;
                }
            }
            return true;
        });
        EXPECT_TRUE(shown) << last.toStdString();
    }
    ASSERT_EQ(grabbed.size(), QSize(400, 300));
    EXPECT_TRUE(grabbed.save(helpertest::screenshotPath(QStringLiteral("drevikcamera_grid_sizes.png"))));
    for (ShownLive* w : grid.widgets) stopAndServe(*w);
}

struct ChildRun {
    const char* test;
    const char* shot;
    QSize size;
};

class DrevikCameraWindow : public ::testing::TestWithParam<ChildRun> {};

TEST_P(DrevikCameraWindow, TheCamerasPictureReachesTheScreen) {
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    const QString shots = helpertest::screenshotDir();
    ASSERT_FALSE(shots.isEmpty());
    const QString file = shots + QLatin1Char('/') + QLatin1String(GetParam().shot);
    QFile::remove(file);

    const helpertest::ChildResult child = helpertest::runUnderXvfb(
        xvfbRun, QStringLiteral("-screen 0 800x600x24"),
        helpertest::selfChildCommand(QStringLiteral("DrevikCameraWindowChild.DISABLED_") + GetParam().test),
        helpertest::xvfbChildEnvironment(kChild, shots), 180000);
    ASSERT_TRUE(helpertest::passedOneTest(child));

    const QImage image(file);
    ASSERT_FALSE(image.isNull()) << "no screenshot at " << file.toStdString();
    EXPECT_EQ(image.size(), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Runs, DrevikCameraWindow,
                         ::testing::Values(ChildRun{"Drevik", "drevikcamera_live_window.png", QSize(320, 240)},
                                           ChildRun{"Tolvan", "tolvancamera_live_window.png", QSize(320, 240)},
                                           ChildRun{"Grid", "drevikcamera_grid_4.png", QSize(640, 480)},
                                           ChildRun{"GridSizes", "drevikcamera_grid_sizes.png", QSize(400, 300)}),
                         [](const ::testing::TestParamInfo<ChildRun>& info) { return std::string(info.param.test); });

// A playback cell set up from the day query's fragments, as the client's
// playback screen does, shows the recording on the camera's card.
TEST(DrevikCameraPlayback, AVodWidgetShowsTheRecordingFromTheCard) {
    std::optional<meltra_test::DrevikCameraRig> rigHolder;  // outlives the library, as above
    LibraryScope library;
    ASSERT_TRUE(library.ok);
    meltra_test::DrevikCameraRig& rig = rigHolder.emplace(meltra_test::DrevikCameraStream{});
    ASSERT_TRUE(rig.facade());
    const QDateTime day(QDate(2024, 5, 5), QTime(0, 0));
    const QDateTime begin(QDate(2024, 5, 5), QTime(10, 0));
    rig.addRecording(0, begin.toSecsSinceEpoch(), begin.toSecsSinceEpoch() + 2, quarterFrames(50));
    QList<VodFragment> fragments;
    VodQueryDay query;
    query.begin = day;
    query.end = day.addSecs(24 * 3600 - 1);
    ASSERT_EQ(rig.facade()->vodQueryDay(0, query, fragments, 10000), Success);
    ASSERT_EQ(fragments.size(), 1);

    VodWidget w;
    prepare(w);
    w.resize(kWidget);
    w.show();
    QSignalSpy positions(&w, &StandardVideoWidget::receivePosition);
    QSignalSpy finished(&w, &AbstractVideoWidget::sig_receivePlayFinsh);
    ASSERT_TRUE(w.init(rig.facade(), 0));
    w.setVodStartPara(VodStartPara{day, fragments.back().end, fragments[0].begin});
    ASSERT_TRUE(w.start());
    EXPECT_TRUE(serveUntil([&] {
        return showsQuarters(w.grab().toImage().convertToFormat(QImage::Format_RGB32), QRect(QPoint(0, 0), kWidget));
    })) << "the recording's picture in the cell";
    ASSERT_TRUE(serveUntil([&] { return positions.count() >= 1; }));
    EXPECT_EQ(positions.at(0).at(0).toLongLong(), begin.toMSecsSinceEpoch());
    // The camera ends the recording; the cell goes idle.
    ASSERT_TRUE(serveUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(w.isPlaying());
    EXPECT_EQ(rig.playbackStarts(), 1u);
}

}  // namespace
