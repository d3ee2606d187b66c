// The video widget base on its own (offscreen, grab()): construction, the
// fit and layout table, the frame rule by sender and state, the render
// choice by the probe, digital zoom, painting of border, background, OSD
// and graphs, drops, audio requests, settings and the play lifecycle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include <tarvlog/captureappender.h>

#include <atomic>
#include <memory>

#include "bannerwidget.h"
#include "core_codec/hwdecodesolution.h"
#include "core_d3d/nv12d3d11widget.h"
#include "core_d3d/nv12d3d9widget.h"
#include "support/scopedclock.h"
#include "support/testvideothread.h"
#include "testgui/pixel_checks.h"
#include "testsupport/wait_qt.h"
#include "videowidget/testvideowidget.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

using helpertest::countPixels;
using meltra_test::ProbeScope;
using meltra_test::SolidSurface;
using meltra_test::TestVideoWidget;
using ostrel::testsupport::waitUntilPumping;

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

const QColor kGreen(0, 200, 0), kBlue(0, 0, 220), kRed(220, 0, 0), kWhite(255, 255, 255);

// A frame source other than a real thread: frames through direct connections.
class FrameSource : public QObject {
    Q_OBJECT
public:
    // Source and widget live on the same thread, so the default connection is direct: an emit
    // returns after the slot has run, and a test can check the result on the next line.
    void connectTo(AbstractVideoWidget* w) {
        connect(this, &FrameSource::image, w, &AbstractVideoWidget::receiveImage);
        // receiveFrame has several overloads; QOverload picks the one for a surface record with a
        // codec-changed switch.
        connect(this, &FrameSource::surface, w, QOverload<int, int, quint8*, bool>::of(&AbstractVideoWidget::receiveFrame));
    }
signals:
    void image(const QImage& image, int time);
    void surface(int width, int height, quint8* data, bool codecChanged);
};

QImage solidImage(int w, int h, const QColor& c) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(c);
    return image;
}

// A widget shown at `size`, painting frames (mode 1), running and connected.
struct Painted {
    // No thread reports a start here, so running and connected are set by hand. A frame is dropped
    // when either is missing, as the tests for a stopped widget and for an unconnected stream
    // show.
    explicit Painted(QSize size = QSize(400, 300), int border = 0) {
        WidgetPara p = w.getWidgetPara();
        p.videoMode = VIDEO_PAINTER;
        p.borderWidth = border;
        w.setWidgetPara(p);
        w.resize(size);
        w.show();
        w.setRunning(true);
        w.setStreamConnected(true);
    }
    TestVideoWidget w;
};

// Lets posted events (resizes, queued calls) run.
void settle() {
    // Several passes give events posted by a handler a turn of their own. This does not wait for
    // time to pass, so checks that depend on the timer or on a first paint use waitUntilPumping()
    // instead.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Pins the defaults that the later tests build on: they read the settings, change the one or two
// fields they need and rely on the rest, such as border 0, banner size 25 and hardware "none".
TEST(VideoWidget, ConstructionGivesTheDocumentedStartState) {
    TestVideoWidget w;
    EXPECT_EQ(w.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(w.styleSheet(), QStringLiteral("background-color:black;"));
    EXPECT_EQ(w.holder()->objectName(), QStringLiteral("hwndWidget"));
    EXPECT_EQ(w.overlay()->objectName(), QStringLiteral("osdWidget"));
    EXPECT_EQ(w.holder()->parent(), &w);
    EXPECT_EQ(w.overlay()->parent(), &w);
    EXPECT_EQ(w.banner()->objectName(), QStringLiteral("bannerWidget"));
    EXPECT_TRUE(w.banner()->isHidden());
    EXPECT_EQ(w.timer()->interval(), 1000);
    EXPECT_FALSE(w.timer()->isActive());
    EXPECT_FALSE(w.getIsRunning());
    EXPECT_FALSE(w.isDigitalZoom());
    EXPECT_EQ(w.workingMode(), VIDEO_NONE);
    EXPECT_EQ(w.hardwareInUse(), QStringLiteral("none"));
    EXPECT_EQ(AbstractVideoWidget::recordPath, QStringLiteral("./video"));
    EXPECT_EQ(AbstractVideoWidget::snapPath, QStringLiteral("snap"));
    // The embedded zoom cursor, scaled to 20 x 20.
    ASSERT_FALSE(w.cursorPixmap().isNull());
    EXPECT_EQ(w.cursorPixmap().size(), QSize(20, 20));
    // Pixel (10, 10) lies in the middle of the 20 x 20 cursor, away from edges that scaling could
    // blend.
    EXPECT_EQ(w.cursorPixmap().toImage().pixelColor(10, 10).rgb(), meltra_test::zoomCursorColour().rgb());

    const WidgetPara p = w.getWidgetPara();
    EXPECT_EQ(p.borderWidth, 0);
    EXPECT_EQ(p.focusColor, QColor("#22A3A9"));
    EXPECT_EQ(p.bgText, QStringLiteral("视频"));
    EXPECT_EQ(p.bgTextSize, 15);
    EXPECT_TRUE(p.spareFlag);
    EXPECT_EQ(p.bannerSize, 25);
    const VideoPara v = w.getVideoPara();
    EXPECT_EQ(v.hardware, QStringLiteral("none"));
    EXPECT_EQ(v.readTimeout, 500);
    EXPECT_EQ(v.connectTimeout, 500);
    // Items made without arguments have a usable text and colour; tests below rely on this when
    // they append a plain OsdInfo or GraphInfo.
    const OsdInfo osd;
    EXPECT_EQ(osd.text, QStringLiteral("视频标签"));
    EXPECT_EQ(osd.color, QColor("#FF0000"));
    const GraphInfo graph;
    EXPECT_EQ(graph.bgColor, QColor(255, 0, 0, 100));
}

// ---- Layout ----

struct FitRow {
    // The name goes to SCOPED_TRACE so that a failure tells which row it came from. A rotation of
    // -1 means that none was reported.
    const char* name;
    QSize picture;
    int rotation;
    QSize widget;
    int border;
    ScaleMode mode;
    QRect expected;
};

// Checks the layout with numbers worked out beforehand. The holder gets exactly the fitted
// rectangle, while the overlay covers the whole widget whatever the scale mode, since it also
// paints the border and background.
TEST(VideoWidget, LayoutFitsThePictureByScaleModeBorderAndRotation) {
    // For 1920 x 1080 in 1000 x 600 the width limits: 1000 * 1080 / 1920 is 562 after truncation.
    // QRect puts the centre at (499, 299); less half the size that is (-1, 18), and the expected
    // corner is the odd (-1, 19). Likewise (340, 180) becomes (341, 181) in the small-picture row.
    // Filling without a border is the one row that keeps an even corner, (0, 0).
    const FitRow rows[] = {
        {"auto, too large", {1920, 1080}, -1, {1000, 600}, 0, SCALE_AUTO, {-1, 19, 1000, 562}},
        {"aspect", {1920, 1080}, -1, {1000, 600}, 0, SCALE_ASPECT, {-1, 19, 1000, 562}},
        {"fill, no border: the whole widget", {1920, 1080}, -1, {1000, 600}, 0, SCALE_FILL, {0, 0, 1000, 600}},
        {"auto, small: own size, odd corner", {320, 240}, -1, {1001, 601}, 0, SCALE_AUTO, {341, 181, 320, 240}},
        {"aspect, small: scaled up", {320, 240}, -1, {1000, 600}, 0, SCALE_ASPECT, {99, -1, 800, 600}},
        {"rotation 90 swaps the sides", {1080, 1920}, 90, {1000, 600}, 0, SCALE_AUTO, {-1, 19, 1000, 562}},
        {"rotation 180 does not", {1080, 1920}, 180, {1000, 600}, 0, SCALE_AUTO, {331, -1, 337, 600}},
        {"a border shrinks the space", {1920, 1080}, -1, {1000, 600}, 10, SCALE_ASPECT, {5, 21, 990, 556}},
        {"fill with a border", {1920, 1080}, -1, {1000, 600}, 10, SCALE_FILL, {5, 5, 990, 590}},
        {"no picture yet", {0, 0}, -1, {1000, 600}, 0, SCALE_AUTO, {499, 299, 0, 0}},
    };
    for (const FitRow& row : rows) {
        SCOPED_TRACE(row.name);
        TestVideoWidget w;
        // The settings and picture size go in before layoutNow(), which runs the layout directly;
        // without that call the test would have to pump events for the posted resize.
        WidgetPara p = w.getWidgetPara();
        p.borderWidth = row.border;
        p.scaleMode = row.mode;
        w.setWidgetPara(p);
        w.setPicture(row.picture.width(), row.picture.height(), row.rotation);
        w.resize(row.widget);
        w.layoutNow();
        EXPECT_EQ(w.videoRectangle(), row.expected);
        EXPECT_EQ(w.holder()->geometry(), row.expected);
        EXPECT_EQ(w.overlay()->geometry(), QRect(QPoint(0, 0), row.widget));
    }
}

TEST(VideoWidget, BannerLiesAlongTheEdgeOfItsPosition) {
    // In order top, bottom, left, right. A border of 4 insets the banner by half of it, 2, and
    // leaves 1000 - 4 = 996 along the edge. With the default size of 25 the bottom banner starts
    // at 600 - 2 - 25 = 573 and the right one at 1000 - 2 - 25 = 973.
    const QRect expected[] = {{2, 2, 996, 25}, {2, 573, 996, 25}, {2, 2, 25, 596}, {973, 2, 25, 596}};
    for (int position = 0; position < 4; ++position) {
        SCOPED_TRACE(position);
        TestVideoWidget w;
        WidgetPara p = w.getWidgetPara();
        p.borderWidth = 4;
        p.bannerPosition = position;
        w.setWidgetPara(p);
        w.resize(1000, 600);
        w.layoutNow();
        EXPECT_EQ(w.banner()->geometry(), expected[position]);
    }
    // Any other position leaves the banner where it was.
    TestVideoWidget w;
    WidgetPara p = w.getWidgetPara();
    p.bannerPosition = 9;
    w.setWidgetPara(p);
    // A geometry that none of the four positions would give, so a banner that was moved by the
    // layout cannot pass as untouched.
    w.banner()->setGeometry(7, 8, 9, 10);
    w.resize(1000, 600);
    w.layoutNow();
    EXPECT_EQ(w.banner()->geometry(), QRect(7, 8, 9, 10));
}

// Three ways to ask for a new layout: a changed picture size, a changed scale mode and new
// settings. The rectangle is read after settle(), because the layout runs from a posted event.
TEST(VideoWidget, SizeChangesAndSettingChangesPostAResize) {
    TestVideoWidget w;
    w.resize(1000, 600);
    w.setPicture(1920, 1080);
    w.receiveSizeChanged();
    EXPECT_EQ(w.videoRectangle(), QRect()) << "posted, not run at once";
    settle();
    EXPECT_EQ(w.videoRectangle(), QRect(-1, 19, 1000, 562));

    w.setScaleMode(SCALE_FILL);
    settle();
    EXPECT_EQ(w.getScaleMode(), SCALE_FILL);
    EXPECT_EQ(w.videoRectangle(), QRect(0, 0, 1000, 600));

    WidgetPara p = w.getWidgetPara();
    // Fill mode is still set from the step before, so the border of 10 leaves 990 x 590 from (5,
    // 5) and no aspect fit takes place.
    p.borderWidth = 10;
    w.setWidgetPara(p);
    settle();
    EXPECT_EQ(w.videoRectangle(), QRect(5, 5, 990, 590));
}

TEST(VideoWidget, TheStandInFillsTheHolder) {
    TestVideoWidget w;
    VideoPara v;
    v.hardware = QStringLiteral("dxva2");
    w.setVideoPara(v);
    w.resize(1000, 600);
    w.setPicture(1920, 1080);
    w.newD3D9Widgets();
    ASSERT_NE(w.d3d9Child(), nullptr);
    EXPECT_EQ(w.d3d9Child()->parent(), w.holder());
    // The geometry is relative to the holder, so it starts at (0, 0) although the holder itself
    // lies at (-1, 19) in the widget.
    EXPECT_EQ(w.d3d9Child()->geometry(), QRect(0, 0, 1000, 562));
    w.freeD3D9Widgets();
    EXPECT_EQ(w.d3d9Child(), nullptr);
}

// ---- Frames ----

TEST(VideoWidget, OnlyTheAttachedThreadsFramesAreShown) {
    Painted p;
    FrameSource attached, other;
    attached.connectTo(&p.w);
    other.connectTo(&p.w);
    p.w.setVideoThread(&attached);

    emit other.image(solidImage(40, 30, kGreen), 0);
    EXPECT_TRUE(p.w.heldImage().isNull());
    emit attached.image(solidImage(40, 30, kGreen), 0);
    ASSERT_FALSE(p.w.heldImage().isNull());
    // The image rectangle takes the frame's own size, not the size of the widget.
    EXPECT_EQ(p.w.imageRectangle(), QRectF(0, 0, 40, 30));

    // A call without sender passes only while no thread is attached.
    p.w.receiveImage(solidImage(20, 10, kBlue), 0);
    EXPECT_EQ(p.w.heldImage().size(), QSize(40, 30));
    p.w.setVideoThread(nullptr);
    p.w.receiveImage(solidImage(20, 10, kBlue), 0);
    EXPECT_EQ(p.w.heldImage().size(), QSize(20, 10));
}

// A late frame after the end of play works as a clean-up: besides being dropped, it empties the
// OSD and graph lists, switches zoom off and resets the zoom rectangle and picture size. Each of
// these is given a value first, so that the reset can be seen.
TEST(VideoWidget, AFrameWhileNotRunningClearsListsAndZoom) {
    Painted p;
    p.w.appendOsd(OsdInfo());
    p.w.appendGraph(GraphInfo());
    p.w.setDigitalZoom(true);
    p.w.setZoomRectangle(QRectF(10, 10, 100, 100));
    p.w.setPicture(640, 480);
    p.w.setRunning(false);
    p.w.receiveImage(solidImage(40, 30, kGreen), 0);
    EXPECT_TRUE(p.w.heldImage().isNull());
    EXPECT_TRUE(p.w.osdList().isEmpty());
    EXPECT_TRUE(p.w.graphList().isEmpty());
    EXPECT_FALSE(p.w.isDigitalZoom());
    EXPECT_TRUE(p.w.zoomRectangle().isNull());
    EXPECT_EQ(p.w.pictureWidth(), 0);

    // The same for a surface frame.
    p.w.appendOsd(OsdInfo());
    // The first frame already cleared the lists, so an item is added again to show that the
    // surface path clears them too.
    SolidSurface s(32, 32, kGreen);
    p.w.receiveFrame(32, 32, s.data(), false);
    EXPECT_TRUE(p.w.osdList().isEmpty());
}

TEST(VideoWidget, AStreamNotConnectedDropsImages) {
    Painted p;
    p.w.setStreamConnected(false);
    p.w.receiveImage(solidImage(40, 30, kGreen), 0);
    EXPECT_TRUE(p.w.heldImage().isNull());
}

TEST(VideoWidget, CopyImageKeepsADeepCopy) {
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        Painted p;
        WidgetPara para = p.w.getWidgetPara();
        para.copyImage = copy;
        p.w.setWidgetPara(para);
        const QImage frame = solidImage(40, 30, kGreen);
        p.w.receiveImage(frame, 0);
        // QImage shares its pixels between copies, and constBits() does not detach. Equal
        // addresses therefore mean a shared buffer and different ones a deep copy. The frame is
        // still alive here, so its address cannot have been reused by the copy.
        EXPECT_EQ(p.w.heldImage().constBits() == frame.constBits(), !copy);
    }
}

TEST(VideoWidget, HiddenOrMinimisedClearsTheChildAndDrawsNothing) {
    // The widget is a child of a window, so that hiding it alone and minimising the whole window
    // can be tried one after the other.
    QWidget top;
    top.resize(200, 150);
    auto* w = new TestVideoWidget(&top);
    w->resize(200, 150);
    VideoPara v;
    v.hardware = QStringLiteral("dxva2");
    w->setVideoPara(v);
    w->setRunning(true);
    w->setStreamConnected(true);
    w->setPicture(64, 48);
    w->newD3D9Widgets();
    top.show();
    ASSERT_NE(w->d3d9Child(), nullptr);
    const QColor shown = QColor(0, 200, 0);
    SolidSurface s(64, 48, shown);

    auto centre = [&] { return w->d3d9Child()->grab().toImage().pixelColor(20, 20); };
    w->receiveFrame(64, 48, s.data(), false);
    const QColor painted = centre();
    EXPECT_GT(painted.green(), 150) << "the visible widget shows the surface";

    w->hide();
    w->receiveFrame(64, 48, s.data(), false);
    EXPECT_LT(centre().green(), 50) << "hidden: the child is cleared";
    w->receiveImage(solidImage(10, 10, kGreen), 0);
    EXPECT_TRUE(w->heldImage().isNull());

    // Showing the widget and the picture again first makes sure that the next clearing comes from
    // the minimised state and not from the hide before it.
    w->show();
    w->receiveFrame(64, 48, s.data(), false);
    EXPECT_GT(centre().green(), 150);
    top.setWindowState(Qt::WindowMinimized);
    // Stops the test if the widget did not notice its window being minimised; the checks below
    // would then say nothing.
    ASSERT_TRUE(w->getIsMinimized());
    w->receiveFrame(64, 48, s.data(), false);
    EXPECT_LT(centre().green(), 50) << "minimised: the child is cleared";
    w->receiveImage(solidImage(10, 10, kGreen), 0);
    EXPECT_TRUE(w->heldImage().isNull());
}

TEST(VideoWidget, PlaneFramesWithoutTheirChildAreDropped) {
    Painted p;
    // One buffer serves as any plane: 64 x 64 bytes cover the luma plane, which is the largest.
    // The last call passes these bytes where a surface record belongs, so the frame has to be
    // dropped before its data is read as one.
    std::vector<quint8> plane(64 * 64, 128);
    // Modes 2 and 4 need their children made first; without them nothing happens.
    p.w.receiveFrame(64, 64, plane.data(), plane.data(), plane.data(), 64, 32, 32);
    p.w.receiveFrame(64, 64, plane.data(), plane.data(), 64, 64);
    p.w.receiveFrame(64, 64, plane.data(), 0, false);
    EXPECT_TRUE(p.w.imageRectangle().isNull());
    EXPECT_EQ(p.w.yuvChild(), nullptr);
    EXPECT_EQ(p.w.nv12Child(), nullptr);
    EXPECT_EQ(p.w.d3d11Child(), nullptr);
    // newD3D11Widgets with software decoding makes nothing.
    p.w.newD3D11Widgets();
    EXPECT_EQ(p.w.d3d11Child(), nullptr);
}

// The child is made by hand here, since no play start runs. The frame reaches it although the
// widget's mode is the painter: the choice among the receiveFrame() overloads, not the mode, leads
// to this child.
TEST(VideoWidget, D3D11FramesReachTheirChildOnceMade) {
    Painted p;
    VideoPara v;
    v.hardware = QStringLiteral("dxva2");
    p.w.setVideoPara(v);
    p.w.newD3D11Widgets();
    ASSERT_NE(p.w.d3d11Child(), nullptr);
    SolidSurface s(64, 48, kGreen);
    p.w.receiveFrame(64, 48, s.data(), 0, false);
    EXPECT_EQ(p.w.imageRectangle(), QRectF(0, 0, 64, 48));
    // The child gets the size of the picture, so that (32, 24) is the centre of both.
    p.w.d3d11Child()->resize(64, 48);
    EXPECT_GT(p.w.d3d11Child()->grab().toImage().pixelColor(32, 24).green(), 150);
    p.w.freeD3D11Widgets();
    EXPECT_EQ(p.w.d3d11Child(), nullptr);
}

// A still image set by hand acts as the picture: its size becomes the picture size and a new
// layout follows. A null image changes nothing, and once a video thread is set the call is
// ignored, so the old 1920 x 1080 image stays.
TEST(VideoWidget, SetImageShowsOnlyWithoutAThreadAndTakesTheSize) {
    Painted p;
    p.w.resize(1000, 600);
    p.w.setImage(QImage());
    EXPECT_EQ(p.w.pictureWidth(), 0);
    p.w.setImage(solidImage(1920, 1080, kGreen));
    EXPECT_EQ(p.w.pictureWidth(), 1920);
    EXPECT_FALSE(p.w.heldImage().isNull());
    settle();
    EXPECT_EQ(p.w.videoRectangle(), QRect(-1, 19, 1000, 562));

    FrameSource thread;
    p.w.setVideoThread(&thread);
    p.w.setImage(solidImage(20, 20, kBlue));
    EXPECT_EQ(p.w.heldImage().size(), QSize(1920, 1080));
}

// ---- Render choice ----

TEST(VideoWidget, RenderChoiceAsksTheProbeUnlessTheHardwareIsNone) {
    struct Row {
        const char* hardware;
        bool probeSays;
        VideoMode mode;
        const char* inUse;
        const char* log;
        int probeCalls;
    };
    // "none" skips the probe, keeps the mode of the settings and writes no log line. The
    // comparison is case-sensitive: "None" goes to the probe like any other hardware name, and its
    // refusal turns the hardware into "none" and the mode into the painter.
    const Row rows[] = {
        {"dxva2", false, VIDEO_PAINTER, "none", "H264 1920*1080 --> hw none", 1},
        {"dxva2", true, VIDEO_D3D9, "dxva2", "H264 1920*1080 --> hw dxva2", 1},
        {"none", true, VIDEO_D3D9, "none", nullptr, 0},
        {"None", false, VIDEO_PAINTER, "none", "H264 1920*1080 --> hw none", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hardware);
        SCOPED_TRACE(row.probeSays);
        // A new scope for each row empties the answer table; otherwise the second row could be
        // served from the first one's answer, and the exact call counts would not hold.
        ProbeScope probe(row.probeSays);
        ScopedLogCapture log({QStringLiteral("meltr")});
        TestVideoWidget w;
        WidgetPara p = w.getWidgetPara();
        p.videoMode = VIDEO_D3D9;
        w.setWidgetPara(p);
        VideoPara v;
        v.hardware = QLatin1String(row.hardware);
        w.setVideoPara(v);
        // The thread is not started. It is there to take the mode and hardware that the widget
        // passes on, which the checks below read back.
        meltra_test::TestVideoThread thread;
        w.setVideoThread(&thread);
        w.onUpdateCodecRender(QStringLiteral("H264"), 1920, 1080);
        EXPECT_EQ(probe.probe->calls, row.probeCalls);
        EXPECT_EQ(w.workingMode(), row.mode);
        // The codec step sets both rectangles to the full picture, so zooming starts from the
        // whole image even before the first frame.
        EXPECT_EQ(w.imageRectangle(), QRectF(0, 0, 1920, 1080));
        EXPECT_EQ(w.zoomRectangle(), QRectF(0, 0, 1920, 1080));
        if (row.log) {
            EXPECT_EQ(log->count(QStringLiteral("(absvwgt) ") + QLatin1String(row.log), Logger::Info), 1)
                << log->messages().join('\n').toStdString();
            EXPECT_EQ(thread.getVideoMode(), row.mode);
            EXPECT_EQ(thread.getHardware(), QLatin1String(row.inUse));
            EXPECT_EQ(w.hardwareInUse(), QLatin1String(row.inUse));
        } else {
            EXPECT_EQ(log->count(QStringLiteral("(absvwgt)")), 0);
            EXPECT_EQ(thread.getVideoMode(), VIDEO_NONE) << "the thread is not told";
        }
    }
}

// The new mode is compared with the settings, not with the working mode. After the probe's refusal
// the settings say D3D9 and the widget paints; asking for D3D9 again is equal to the settings, so
// the painter stays. OpenGL differs and takes effect.
TEST(VideoWidget, SetVideoModeChangesNothingWhenEqualToTheSettings) {
    ProbeScope probe(false);
    TestVideoWidget w;
    w.setVideoMode(VIDEO_D3D9);
    EXPECT_EQ(w.workingMode(), VIDEO_D3D9);
    VideoPara v;
    v.hardware = QStringLiteral("dxva2");
    w.setVideoPara(v);
    w.onUpdateCodecRender(QStringLiteral("H265"), 1280, 720);
    ASSERT_EQ(w.workingMode(), VIDEO_PAINTER);
    w.setVideoMode(VIDEO_D3D9);
    EXPECT_EQ(w.workingMode(), VIDEO_PAINTER);
    EXPECT_EQ(w.getWidgetPara().videoMode, VIDEO_D3D9);
    w.setVideoMode(VIDEO_OPENGL);
    EXPECT_EQ(w.workingMode(), VIDEO_OPENGL);
}

TEST(VideoWidget, LayersStackByTheWorkingMode) {
    for (VideoMode mode : {VIDEO_NONE, VIDEO_PAINTER, VIDEO_OPENGL, VIDEO_D3D9, VIDEO_D3D11}) {
        SCOPED_TRACE(mode);
        TestVideoWidget w;
        w.setVideoMode(mode);
        w.initWidgetHandle();
        const QObjectList kids = w.children();
        // Qt keeps sibling widgets in stacking order in the child list, the bottom one first, and
        // raising or lowering a widget moves it there. A smaller index thus means a lower layer,
        // and the overlay is on top in painter mode alone.
        const bool holderBelow = kids.indexOf(w.holder()) < kids.indexOf(w.overlay());
        EXPECT_EQ(holderBelow, mode == VIDEO_PAINTER);
    }
}

// ---- Digital zoom ----

void wheel(QWidget& w, int delta) {
    // The last QPoint is the angle in eighths of a degree, so 120 stands for the usual 15 degree
    // notch and a positive value zooms in. sendEvent() delivers at once, without an event loop.
    QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}

void mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // A mouse event carries the button that caused it and the buttons held down. On release none
    // is held any more, while a move keeps the pressed one.
    QMouseEvent e(type, at, w.mapToGlobal(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

struct Zoomed {
    Zoomed() {
        VideoPara v;
        v.hardware = QStringLiteral("dxva2");
        w.setVideoPara(v);
        w.resize(960, 540);
        w.newD3D9Widgets();
        w.setImageRectangle(QRectF(0, 0, 1920, 1080));
        w.setZoomRectangle(QRectF(0, 0, 1920, 1080));
        w.setDigitalZoom(true);
    }
    TestVideoWidget w;
};

TEST(VideoWidget, OneWheelStepShrinksEachSideAboutTheCentre) {
    Zoomed z;
    wheel(z.w, 120);
    // A notch of 120 is 15 degrees, which gives a factor of 2 * 15 / 360 * 0.1 = 1/120. The width
    // shrinks by 16 to 1904 and the height by 9 to 1071, so about the same centre the part starts
    // at (8, 4.5).
    const double s = 2 * 15 / 360.0 * 0.1;
    const QRectF r = z.w.zoomRectangle();
    EXPECT_NEAR(r.width(), 1920 * (1 - s), 1e-6);
    EXPECT_NEAR(r.height(), 1080 * (1 - s), 1e-6);
    EXPECT_NEAR(r.center().x(), 960, 1e-6);
    EXPECT_NEAR(r.center().y(), 540, 1e-6);
    // The stand-in got the rectangle and the switch.
    const QRect told = z.w.d3d9Child()->digitalZoomRect();
    EXPECT_NEAR(told.left(), r.left(), 2);
    EXPECT_NEAR(told.top(), r.top(), 2);
    // QRect::right() is left + width - 1, while QRectF::right() is left + width; the added 1 makes
    // them comparable. The tolerance of 2 covers the rounding to whole pixels.
    EXPECT_NEAR(told.right() + 1, r.right(), 2);
    EXPECT_NEAR(told.bottom() + 1, r.bottom(), 2);
    // Zooming out grows it back, clipped to the image.
    wheel(z.w, -240);
    EXPECT_EQ(z.w.zoomRectangle(), QRectF(0, 0, 1920, 1080));
}

TEST(VideoWidget, ZoomStopsAtAQuarterOfTheImage) {
    Zoomed z;
    QRectF last;
    // Turns the wheel until the rectangle stops changing. With 1/120 off per notch the width falls
    // from 1920 to below 480 after about 166 notches, so the limit of 1000 is there to end the
    // loop if the zoom never settles.
    for (int i = 0; i < 1000 && z.w.zoomRectangle() != last; ++i) {
        last = z.w.zoomRectangle();
        wheel(z.w, 120);
    }
    const QRectF r = z.w.zoomRectangle();
    EXPECT_LE(r.width(), 1920 / 4.0);
    // The limit is checked before a step and not after it, so the last width may lie a little
    // below 480, but by less than one step: undoing that step must give more than 480.
    EXPECT_GT(r.width() / (1 - 2 * 15 / 360.0 * 0.1), 1920 / 4.0) << "the step before was still allowed";
    wheel(z.w, 120);
    EXPECT_EQ(z.w.zoomRectangle(), r);
}

TEST(VideoWidget, WheelDeltasOfAnySizeKeepTheZoomInsideTheImage) {
    // A centred half of the image: there is room to grow, and at 960 wide it is still above the
    // quarter limit of 480, so that limit is not what refuses the positive deltas.
    const QRectF part(480, 270, 960, 540);
    // The delta is divided by 8 as a whole number, so 1 and 7 give 0. 100000 gives 12500 degrees
    // and a factor of about 6.9; shrinking by more than the whole size would leave a negative
    // rectangle. The two largest values show that the arithmetic copes with the ends of the int
    // range.
    for (int delta : {1, 7, 100000, -100000, 2147483647, -2147483647}) {
        SCOPED_TRACE(delta);
        Zoomed z;
        z.w.setZoomRectangle(part);
        wheel(z.w, delta);
        const QRectF r = z.w.zoomRectangle();
        EXPECT_FALSE(r.isEmpty());
        EXPECT_TRUE(QRectF(0, 0, 1920, 1080).contains(r));
        if (delta < 0) {
            EXPECT_EQ(r, QRectF(0, 0, 1920, 1080)) << "grown and clipped to the image";
        } else if (delta < 8) {
            EXPECT_EQ(r, part) << "less than one unit of the step changes nothing";
        } else {
            EXPECT_EQ(r, part) << "a step that would leave nothing keeps the part";
        }
    }
}

// The wheel event is the same that shrinks the part in the tests above; with the switch off it
// leaves the rectangle as it is.
TEST(VideoWidget, WheelWithoutZoomChangesNothing) {
    Zoomed z;
    z.w.setDigitalZoom(false);
    wheel(z.w, 120);
    EXPECT_EQ(z.w.zoomRectangle(), QRectF(0, 0, 1920, 1080));
}

TEST(VideoWidget, PanningStopsAtTheImageEdges) {
    Zoomed z;
    z.w.setZoomRectangle(QRectF(400, 200, 960, 540));
    // Dragging right by 96 pixels of a 960-wide widget moves the part left by a tenth of its width.
    mouse(z.w, QEvent::MouseButtonPress, {500, 300});
    // 96 of 960 widget pixels is a tenth, so the part moves by 96 to the left: 400 - 96 = 304.
    // Down by 54 of 540 is also a tenth: 200 - 54 = 146. The drag is scaled by the part's size,
    // not by the full image.
    mouse(z.w, QEvent::MouseMove, {596, 354});
    EXPECT_EQ(z.w.zoomRectangle(), QRectF(304, 146, 960, 540));
    EXPECT_EQ(z.w.d3d9Child()->digitalZoomRect(), QRect(304, 146, 960, 540));
    // Far to the right: clamped at 0.
    mouse(z.w, QEvent::MouseMove, {5000, 5000});
    EXPECT_EQ(z.w.zoomRectangle(), QRectF(0, 0, 960, 540));
    // Far to the left: would pass the right edge, so it stays.
    mouse(z.w, QEvent::MouseMove, {0, 354});
    mouse(z.w, QEvent::MouseMove, {-100000, 354});
    // The part keeps its width of 960 wherever it went; a move that passes the edge must not
    // squeeze it.
    EXPECT_EQ(z.w.zoomRectangle().right(), 960 + z.w.zoomRectangle().left());
    EXPECT_LT(z.w.zoomRectangle().right(), 1920);
    mouse(z.w, QEvent::MouseButtonRelease, {0, 0});
    // Read after the release, so the comparison below covers the later move alone.
    const QRectF held = z.w.zoomRectangle();
    mouse(z.w, QEvent::MouseMove, {300, 300});
    EXPECT_EQ(z.w.zoomRectangle(), held) << "released: no drag";

    // The right and bottom edges are reached step by step (10 image pixels
    // each) and never touched.
    z.w.setZoomRectangle(QRectF(900, 500, 960, 540));
    mouse(z.w, QEvent::MouseButtonPress, {500, 300});
    for (int i = 1; i <= 20; ++i) mouse(z.w, QEvent::MouseMove, {500 - 10 * i, 300});
    // From 900 the part moves by 10 per step up to 950, where its right edge is at 1910. The next
    // step would put the edge at 1920 and is refused, so the remaining moves change nothing. In
    // the vertical loop 530 is the last value for the same reason: 540 + 540 would reach 1080.
    EXPECT_EQ(z.w.zoomRectangle(), QRectF(950, 500, 960, 540));
    for (int i = 1; i <= 20; ++i) mouse(z.w, QEvent::MouseMove, {300, 300 - 10 * i});
    EXPECT_EQ(z.w.zoomRectangle(), QRectF(950, 530, 960, 540));
}

TEST(VideoWidget, ZoomOffReachesTheStandIn) {
    Zoomed z;
    // Left half green, right half blue: zoomed on the left half, the child shows green only.
    SolidSurface s(64, 32, kGreen, kBlue);
    z.w.setPicture(64, 32);
    z.w.layoutNow();
    // A picture smaller than the widget is shown at its own size, so one pixel of the child is one
    // pixel of the picture and x = 60 lies in the blue half.
    ASSERT_EQ(z.w.d3d9Child()->size(), QSize(64, 32));
    wheel(z.w, 120);
    z.w.d3d9Child()->setDigitalZoomRect(QRectF(0, 0, 32, 32));
    z.w.d3d9Child()->updateFrame(64, 32, s.data(), false);
    QImage g = z.w.d3d9Child()->grab().toImage();
    EXPECT_LT(g.pixelColor(60, 16).blue(), 100) << "zoomed";
    z.w.setDigitalZoom(false);
    // The frame from before is drawn again with zoom off; no new frame is needed to see the
    // change.
    z.w.d3d9Child()->update2();
    g = z.w.d3d9Child()->grab().toImage();
    EXPECT_GT(g.pixelColor(60, 16).blue(), 150) << "the whole picture again";
}

// ---- Painting ----

QImage osdPicture(int w, int h, const QColor& c) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(c);
    return image;
}

OsdInfo imageItem(const QString& name, int position, const QImage& image, QPoint point = QPoint()) {
    OsdInfo osd;
    osd.name = name;
    // Format 4 draws the image instead of a text. The point takes effect with position 255; the
    // anchor test passes it in each row, and the other positions ignore it.
    osd.format = 4;
    osd.position = position;
    osd.image = image;
    osd.point = point;
    return osd;
}

// The only rectangle that holds `colour`, or a null one.
QRect boundsOf(const QImage& g, const QColor& colour) {
    // Starts as a null rectangle, which united() skips, so the first match sets the result.
    // Colours must match exactly; blended edge pixels are not counted.
    QRect r;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            if (g.pixelColor(x, y).rgb() == colour.rgb()) r = r.united(QRect(x, y, 1, 1));
    return r;
}

TEST(VideoWidget, OsdItemsSitAtTheAnchorsOfTheirPositions) {
    // Inner rectangle of 400 x 300 with border 0: (5, 5, 390, 290).
    const QImage mark = osdPicture(20, 10, kGreen);
    struct Row {
        int position;
        QPoint topLeft;
    };
    // The right and bottom positions come from the inner size less the item: 390 - 20 = 370 and
    // 290 - 10 = 280. The centre is 390 / 2 - 10 = 185 and 290 / 2 - 5 = 140. Position 255 places
    // the item at its own point.
    const Row rows[] = {{0, {5, 5}}, {1, {5, 280}}, {2, {370, 5}}, {3, {370, 280}}, {4, {185, 140}}, {255, {50, 60}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        Painted p;
        p.w.appendOsd(imageItem(QStringLiteral("a"), row.position, mark, QPoint(50, 60)));
        EXPECT_EQ(boundsOf(p.w.grabOverlay(), kGreen), QRect(row.topLeft, QSize(20, 10)));
    }
}

TEST(VideoWidget, AnUnknownPositionTakesTheAnchorOfTheItemBefore) {
    Painted p;
    p.w.appendOsd(imageItem(QStringLiteral("a"), 2, osdPicture(20, 10, kGreen)));
    p.w.appendOsd(imageItem(QStringLiteral("b"), 7, osdPicture(6, 6, kBlue)));
    const QImage g = p.w.grabOverlay();
    // The anchor is taken over as it was computed for the 20 pixel wide item before: the 6 pixel
    // wide one starts at 370 as well, not at 390 - 6 = 384.
    EXPECT_EQ(boundsOf(g, kBlue), QRect(370, 5, 6, 6));
    // The first item has the top left.
    Painted first;
    first.w.appendOsd(imageItem(QStringLiteral("b"), 7, osdPicture(6, 6, kBlue)));
    EXPECT_EQ(boundsOf(first.w.grabOverlay(), kBlue), QRect(5, 5, 6, 6));
}

TEST(VideoWidget, BorderMovesTheInnerRectangleAndHiddenItemsAreSkipped) {
    Painted p(QSize(400, 300), 6);
    p.w.appendOsd(imageItem(QStringLiteral("a"), 0, osdPicture(20, 10, kGreen)));
    OsdInfo hidden = imageItem(QStringLiteral("h"), 4, osdPicture(20, 10, kBlue));
    hidden.visible = false;
    p.w.appendOsd(hidden);
    const QImage g = p.w.grabOverlay();
    // Without a border the inner rectangle starts at 5; the border of 6 moves it to 11 on both
    // axes.
    EXPECT_EQ(boundsOf(g, kGreen), QRect(11, 11, 20, 10));
    EXPECT_EQ(countPixels(g, g.rect(), kBlue), 0);
}

TEST(VideoWidget, DateAndTimeFormatsDrawTheLibraryClock) {
    // Stops the library clock at a time with single-digit parts, so the expected texts also prove
    // the leading zeros, and two pictures drawn one after the other cannot fall into different
    // seconds.
    meltra_test::ScopedClock clock(QDateTime(QDate(2026, 5, 4), QTime(7, 8, 9)));
    const struct {
        int format;
        const char* text;
    } rows[] = {{1, "2026-05-04"}, {2, "07:08:09"}, {3, "2026-05-04 07:08:09"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        // Paints one item in a new widget. The clock's picture is compared with that of the same
        // text drawn in the plain format 0, so the test needs no knowledge of fonts. The
        // comparison with another text proves that the pictures do depend on the text.
        auto picture = [](int format, const QString& text) {
            Painted p;
            OsdInfo osd;
            osd.format = format;
            osd.text = text;
            osd.color = kWhite;
            osd.fontSize = 16;
            p.w.appendOsd(osd);
            return p.w.grabOverlay();
        };
        const QImage clockText = picture(row.format, QStringLiteral("ignored"));
        EXPECT_GT(countPixels(clockText, clockText.rect(), kWhite), 10);
        EXPECT_EQ(clockText, picture(0, QLatin1String(row.text)));
        EXPECT_NE(clockText, picture(0, QStringLiteral("2000-01-01")));
    }
}

TEST(VideoWidget, AudioOnlyOrVideoModeNoneDrawsNoOsd) {
    // Two separate reasons to draw no OSD: a stream that reports audio only, and settings with no
    // video mode. The first row leaves the painter mode set, so the audio switch alone must hold
    // the item back.
    for (bool audioOnly : {true, false}) {
        SCOPED_TRACE(audioOnly);
        Painted p;
        if (audioOnly) {
            p.w.setPicture(0, 0, -1, true);
        } else {
            WidgetPara para = p.w.getWidgetPara();
            para.videoMode = VIDEO_NONE;
            p.w.setWidgetPara(para);
        }
        p.w.appendOsd(imageItem(QStringLiteral("a"), 0, osdPicture(20, 10, kGreen)));
        const QImage g = p.w.grabOverlay();
        EXPECT_EQ(countPixels(g, g.rect(), kGreen), 0);
    }
}

TEST(VideoWidget, OddOsdItemsAndEmptyPicturesAreDrawnOrIgnored) {
    Painted p;
    p.w.setPicture(200, 100);
    p.w.layoutNow();
    // Font sizes of 0 and below, a position of -1, a null image and an unknown format are painted
    // together, so one bad item must not keep the later ones from being drawn: the white text
    // checked below belongs to the last.
    OsdInfo tiny;
    tiny.fontSize = 0;
    tiny.color = kWhite;
    OsdInfo negative = tiny;
    negative.fontSize = -7;
    negative.position = -1;
    OsdInfo noImage = imageItem(QStringLiteral("none"), 3, QImage());
    OsdInfo unknownFormat = tiny;
    unknownFormat.format = 99;
    unknownFormat.fontSize = 20;
    unknownFormat.text = QStringLiteral("W");
    for (const OsdInfo& osd : {tiny, negative, noImage, unknownFormat}) p.w.appendOsd(osd);
    p.w.receiveImage(QImage(), 0);
    EXPECT_TRUE(p.w.heldImage().isNull());
    p.w.receiveImage(QImage(0, 0, QImage::Format_RGB888), 0);
    const QImage g = p.w.grabOverlay();
    EXPECT_GT(countPixels(g, g.rect(), kWhite), 0) << "an unknown format draws the text";
    // No check follows: a graph without any shape set just has to be painted without harm.
    p.w.appendGraph(GraphInfo());
    p.w.grabOverlay();
}

TEST(VideoWidget, OsdAndGraphListsKeepItemsByName) {
    TestVideoWidget w;
    OsdInfo a;
    a.name = QStringLiteral("a");
    w.appendOsd(a);
    // Appending does not look at the name, so there are two items called "a". setOsd() changes the
    // first match and adds an item when there is none; removeOsd() takes out the first match,
    // which leaves the unchanged second one at index 0.
    w.appendOsd(a);
    a.text = QStringLiteral("changed");
    w.setOsd(a);
    ASSERT_EQ(w.osdList().size(), 2);
    EXPECT_EQ(w.osdList()[0].text, QStringLiteral("changed"));
    EXPECT_EQ(w.osdList()[1].text, OsdInfo().text);
    OsdInfo b;
    b.name = QStringLiteral("b");
    w.setOsd(b);
    EXPECT_EQ(w.osdList().size(), 3);
    w.removeOsd(QStringLiteral("a"));
    EXPECT_EQ(w.osdList().size(), 2);
    EXPECT_EQ(w.osdList()[0].text, OsdInfo().text);
    w.removeOsd(QStringLiteral("missing"));
    EXPECT_EQ(w.osdList().size(), 2);
    w.clearOsd();
    EXPECT_TRUE(w.osdList().isEmpty());

    GraphInfo g;
    w.appendGraph(g);
    g.borderWidth = 7;
    w.setGraph(g);
    ASSERT_EQ(w.graphList().size(), 1);
    EXPECT_EQ(w.graphList()[0].borderWidth, 7);
    g.name = QStringLiteral("other");
    w.setGraph(g);
    EXPECT_EQ(w.graphList().size(), 2);
    // "graph" is the name a GraphInfo has by default, so this removes the first item and leaves
    // "other".
    w.removeGraph(QStringLiteral("graph"));
    ASSERT_EQ(w.graphList().size(), 1);
    EXPECT_EQ(w.graphList()[0].name, QStringLiteral("other"));
    w.clearGraph();
    EXPECT_TRUE(w.graphList().isEmpty());
}

// Counts the overlay's paints.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on, so the overlay still paints; returning true would
        // swallow the paint.
        return false;
    }
    int paints = 0;
};

TEST(VideoWidget, SetOsdOnAnExistingNameShowsAtTheNextTimerTick) {
    Painted p;
    PaintCounter counter;
    p.w.overlay()->installEventFilter(&counter);
    OsdInfo osd;
    p.w.setOsd(osd);
    settle();
    ASSERT_TRUE(waitUntilPumping([&] { return counter.paints > 0; }, 30000)) << "a new item repaints";
    // Lets paints that are still pending finish, so that the count taken next stays steady unless
    // something new asks for a repaint.
    settle();
    const int before = counter.paints;
    osd.text = QStringLiteral("changed");
    p.w.setOsd(osd);
    settle();
    EXPECT_EQ(counter.paints, before) << "an existing item changes without a repaint";

    // Play start runs the timer with its interval of 1000 ms. The existing item is then set again,
    // which by itself does not repaint, so a higher count has to come from the tick.
    p.w.receivePlayStart(0);
    ASSERT_TRUE(p.w.timer()->isActive());
    settle();
    const int started = counter.paints;
    p.w.setOsd(osd);
    EXPECT_TRUE(waitUntilPumping([&] { return counter.paints > started; }, 30000)) << "the timer tick shows it";
    p.w.receivePlayFinsh(nullptr);
    EXPECT_FALSE(p.w.timer()->isActive());
}

// A rectangle outlined in `colour`.
GraphInfo rectangleGraph(const QColor& colour, const QRect& rect) {
    GraphInfo g;
    g.name = QStringLiteral("rect");
    g.borderColor = colour;
    g.rect = rect;
    return g;
}

TEST(VideoWidget, GraphsAreBurntIntoThePaintedFrame) {
    Painted p(QSize(200, 100));
    p.w.setPicture(200, 100);
    p.w.layoutNow();
    // Each graph has its own colour so that it can be found in the result. The last has a single
    // point and is the one drawn in white, which makes its absence countable.
    const GraphInfo rect = rectangleGraph(kGreen, QRect(10, 10, 50, 30));
    GraphInfo path;
    path.name = QStringLiteral("path");
    path.borderColor = kBlue;
    path.path.moveTo(100, 20);
    path.path.lineTo(180, 20);
    GraphInfo polygon;
    polygon.name = QStringLiteral("polygon");
    polygon.borderColor = kRed;
    polygon.points = {QPoint(100, 60), QPoint(180, 60), QPoint(180, 90)};
    GraphInfo single;
    single.name = QStringLiteral("single");
    single.borderColor = kWhite;
    single.points = {QPoint(5, 90)};
    for (const GraphInfo& g : {rect, path, polygon, single}) p.w.appendGraph(g);
    p.w.receiveImage(solidImage(200, 100, Qt::black), 0);
    // The graphs are drawn into the held image while the overlay paints, so this call has to come
    // before heldImage() is read; its own result is not needed.
    p.w.grabOverlay();
    const QImage burnt = p.w.heldImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(burnt.pixelColor(10, 25).rgb(), kGreen.rgb()) << "left edge of the rectangle";
    EXPECT_EQ(burnt.pixelColor(35, 25).rgb(), QColor(Qt::black).rgb()) << "an outline, not filled";
    EXPECT_EQ(burnt.pixelColor(140, 20).rgb(), kBlue.rgb());
    EXPECT_EQ(burnt.pixelColor(140, 60).rgb(), kRed.rgb());
    EXPECT_EQ(burnt.pixelColor(180, 75).rgb(), kRed.rgb());
    // The closing line runs from (180, 90) back to (100, 60) and passes (140, 75). The area
    // searched starts below the side at y = 60 and ends left of the side at x = 180, so the
    // closing line is what it finds.
    EXPECT_GT(countPixels(burnt, QRect(120, 62, 50, 20), kRed), 10) << "closed back to the first point";
    EXPECT_EQ(countPixels(burnt, burnt.rect(), kWhite), 0) << "one point draws nothing";
    // The frame is shown with them in the video rectangle.
    const QImage g = p.w.grabOverlay();
    EXPECT_GT(countPixels(g, g.rect(), kGreen), 100);
}

// Pictures may come smaller than the source (at the size they are drawn):
// graphs, placed in the source's pixels, are scaled onto them, and a zoomed
// area follows a change of the pictures' size.
TEST(VideoWidget, GraphsAndTheZoomedAreaFollowPicturesOfAnotherSize) {
    Painted p(QSize(200, 100));
    p.w.setPicture(400, 200);
    p.w.layoutNow();
    // The source is 400 x 200 and the picture 200 x 100, so places are halved: the left edge moves
    // from x = 40 to 20 and the bottom edge from y = 140 to 70. The areas below are a few pixels
    // wide around these values to allow for the pen.
    p.w.appendGraph(rectangleGraph(kGreen, QRect(40, 40, 200, 100)));
    p.w.receiveImage(solidImage(200, 100, Qt::black), 0);
    p.w.grabOverlay();
    const QImage burnt = p.w.heldImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(countPixels(burnt, QRect(19, 30, 3, 30), kGreen), 10) << "the left edge at half the source's x";
    EXPECT_EQ(countPixels(burnt, QRect(38, 30, 5, 30), kGreen), 0) << "not where the source's pixels would put it";
    EXPECT_GT(countPixels(burnt, QRect(60, 68, 30, 5), kGreen), 10) << "the bottom edge at half the source's y";
    p.w.clearGraph();

    p.w.setDigitalZoom(true);
    // This picture sets the size that the next one is compared with. Going from 160 x 90 to 320 x
    // 180 doubles the zoomed area: (40, 20, 80, 45) becomes (80, 40, 160, 90). Zoom must be on
    // before the pictures come, or there is no part to keep.
    p.w.receiveImage(solidImage(160, 90, kBlue), 0);
    p.w.setZoomRectangle(QRectF(40, 20, 80, 45));
    p.w.receiveImage(solidImage(320, 180, kBlue), 0);
    EXPECT_EQ(p.w.zoomRectangle(), QRectF(80, 40, 160, 90)) << "the same part of a picture twice the size";
    p.w.receiveImage(solidImage(320, 180, kBlue), 0);
    EXPECT_EQ(p.w.zoomRectangle(), QRectF(80, 40, 160, 90)) << "unchanged while the size is";
}

TEST(VideoWidget, BackgroundShowsTheTextOrTheImageUntilAPictureIsKnown) {
    Painted p;
    p.w.setTextColor(kWhite);
    p.w.setBgText(QStringLiteral("IIII"));
    p.w.setBgTextSize(40);
    QImage g = p.w.grabOverlay();
    const QRect text = boundsOf(g, kWhite);
    // Searches for the text by its colour and tests just that it lies in the middle of the 400 x
    // 300 widget, since its exact size depends on the font.
    EXPECT_TRUE(QRect(150, 100, 100, 100).contains(text)) << "the text in the middle";
    EXPECT_FALSE(text.isEmpty());

    WidgetPara para = p.w.getWidgetPara();
    para.bgImage = osdPicture(100, 60, kBlue);
    p.w.setWidgetPara(para);
    g = p.w.grabOverlay();
    // The centre (199, 149) less half of 100 x 60 gives (149, 119).
    EXPECT_EQ(boundsOf(g, kBlue), QRect(149, 119, 100, 60)) << "own size, centred on odd coordinates";

    // Knowing the size is enough to hide the background; no frame has arrived yet.
    p.w.setPicture(640, 480);
    g = p.w.grabOverlay();
    EXPECT_EQ(countPixels(g, g.rect(), kBlue), 0) << "a known picture hides the background";
}

TEST(VideoWidget, BorderUsesTheFocusColourWithFocusAndFillsWithBgColor) {
    Painted p(QSize(100, 80), 4);
    p.w.setBorderColor(kRed);
    p.w.setFocusColor(kGreen);
    p.w.setBgColor(kBlue);
    QImage g = p.w.grabOverlay();
    // x = 1 lies inside the left border of 4, and (50, 40) in the middle of the background.
    EXPECT_EQ(g.pixelColor(1, 40).rgb(), kRed.rgb());
    EXPECT_NEAR(g.pixelColor(50, 40).blue(), kBlue.blue(), 4);
    EXPECT_EQ(g.pixelColor(50, 40).red(), 0);
    p.w.activateWindow();
    p.w.setFocus();
    // A platform may refuse the focus. The checks made before still count, and just the one for
    // the focus colour is skipped.
    if (!waitUntilPumping([&] { return p.w.hasFocus(); }, 30000)) GTEST_SKIP() << "no focus under this platform";
    g = p.w.grabOverlay();
    EXPECT_EQ(g.pixelColor(1, 40).rgb(), kGreen.rgb());
}

// ---- Drag and drop ----

QMimeData* uriList(const QList<QUrl>& urls) {
    // The caller owns the result. Drag and drop events hold a plain pointer to the data and do not
    // delete it, so it must live until the event has been handled.
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

QMimeData* itemData() {
    auto* data = new QMimeData;
    // What counts is the name of the format: the content is a filler, with its length given
    // because the constructor would otherwise stop at the first zero byte.
    data->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray("\0\0\0\0", 4));
    return data;
}

TEST(VideoWidget, DragEnterAcceptsItemsAsCopyAndUriListsAsLink) {
    TestVideoWidget w;
    struct Row {
        QMimeData* data;
        bool accepted;
        Qt::DropAction action;
    };
    auto* text = new QMimeData;
    text->setText(QStringLiteral("plain"));
    const Row rows[] = {{itemData(), true, Qt::CopyAction},
                        {uriList({QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4"))}), true, Qt::LinkAction},
                        {text, false, Qt::IgnoreAction}};
    for (const Row& row : rows) {
        // Both actions are offered, so the action read back is the one the widget chose.
        QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, row.data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
        EXPECT_EQ(e.isAccepted(), row.accepted);
        // The action is checked just for accepted data, since a refused drag leaves it without
        // meaning here.
        if (row.accepted) {
            EXPECT_EQ(e.dropAction(), row.action);
        }
        delete row.data;
    }
}

TEST(VideoWidget, DroppingAUriListEmitsTheFirstLocalPath) {
    TestVideoWidget w;
    w.resize(100, 100);
    w.show();
    QSignalSpy spy(&w, &AbstractVideoWidget::sig_fileDrag);
    // As the application delivers it: the drop goes to the widget that accepted the enter.
    {
        std::unique_ptr<QMimeData> data(
            uriList({QUrl::fromLocalFile(QStringLiteral("/tmp/rec/a.mp4")), QUrl::fromLocalFile(QStringLiteral("/b"))}));
        QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent e(QPointF(5, 5), Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    ASSERT_EQ(spy.count(), 1);
    // takeFirst() also empties the spy, so the later counts start from zero.
    EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("/tmp/rec/a.mp4"));

    auto drop = [&](QMimeData* data) {
        // Calls the handler directly, which needs no accepted drag enter first. The event comes
        // from no real drag and so has no source widget.
        QDropEvent e(QPointF(5, 5), Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
        w.dropEvent(&e);
        delete data;
    };

    // A URL that is not a local file gives no path, so no signal follows.
    drop(uriList({QUrl(QStringLiteral("http://127.0.0.1/a.mp4"))}));
    drop(itemData());  // no source tree
    auto* text = new QMimeData;
    text->setText(QStringLiteral("plain"));
    drop(text);
    EXPECT_EQ(spy.count(), 0);

    QList<QUrl> many;
    // A very long list is answered with its first path alone, in one signal.
    for (int i = 0; i < 20000; ++i) many << QUrl::fromLocalFile(QStringLiteral("/tmp/f%1").arg(i));
    drop(uriList(many));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toString(), QStringLiteral("/tmp/f0"));
}

TEST(VideoWidget, ATreeWidgetsChildItemGivesItsUserRoleText) {
    QTreeWidget tree;
    auto* device = new QTreeWidgetItem(&tree, {QStringLiteral("device")});
    device->setData(0, Qt::UserRole, QStringLiteral("dev-top"));
    auto* channel = new QTreeWidgetItem(device, {QStringLiteral("channel 1")});
    channel->setData(0, Qt::UserRole, QStringLiteral("dev|1"));
    // The same data is used for each case below: the text comes from the tree's current item, not
    // from the dropped bytes.
    std::unique_ptr<QMimeData> data(itemData());

    tree.setCurrentItem(channel);
    EXPECT_EQ(TestVideoWidget::dropText(data.get(), &tree), QStringLiteral("dev|1"));
    tree.setCurrentItem(device);
    EXPECT_EQ(TestVideoWidget::dropText(data.get(), &tree), QString()) << "a top-level item";
    tree.setCurrentItem(nullptr);
    EXPECT_EQ(TestVideoWidget::dropText(data.get(), &tree), QString()) << "no current item";
    QListWidget list;
    EXPECT_EQ(TestVideoWidget::dropText(data.get(), &list), QString()) << "another source";
    EXPECT_EQ(TestVideoWidget::dropText(nullptr, &tree), QString());
}

// ---- Audio ----

TEST(VideoWidget, AudioRequestsReachTheAudioThreadQueued) {
    TestVideoWidget w;
    // Nothing without an audio thread.
    w.setVolume(5);
    w.setMuted(true);
    w.setCalcLevel(true);
    w.openAudioOutput(8000, 1, 16);
    w.playAudio(QByteArray("abc"));
    // The mute request made without an audio thread is lost, not kept for later; the volume of 5
    // does not turn up among the requests below either.
    EXPECT_FALSE(w.getWidgetPara().muted) << "muted is stored only with an audio thread";

    meltra_test::RecordingAudioThread* audio = nullptr;
    // The factory keeps a plain pointer for the test, while the widget takes ownership through its
    // shared pointer.
    w.makeAudioThread = [&] { return audio = new meltra_test::RecordingAudioThread; };
    w.startAudioThread();
    ASSERT_NE(audio, nullptr);
    w.setVolume(40);
    w.setMuted(true);
    w.openAudioOutput(16000, 2, 16);
    w.playAudio(QByteArray("pcm"));
    // The slots run on the other thread, so the test has to wait before it reads them. One
    // sender's queued calls keep their order, which allows the comparison by index.
    ASSERT_TRUE(audio->waitForRequests(4));
    const auto requests = audio->requests();
    const QStringList names = {"receiveVolume", "receiveMuted", "openAudioOutput", "play"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i].name, names[int(i)]);
        EXPECT_EQ(requests[i].thread, audio->audioThread()) << "queued to the audio thread";
    }
    EXPECT_EQ(requests[0].args, QVariantList{40});
    EXPECT_EQ(requests[1].args, QVariantList{true});
    EXPECT_EQ(requests[2].args, (QVariantList{16000, 2, 16}));
    EXPECT_EQ(requests[3].args, QVariantList{QByteArray("pcm")});
    EXPECT_TRUE(w.getWidgetPara().muted);
    w.stopAudioThread();
    EXPECT_FALSE(audio->audioThread()->isRunning());
}

TEST(VideoWidget, DestroyingAWidgetWithAStartedAudioThreadEndsItFirst) {
    // QPointer turns null when the object is deleted, which is how the test sees, after the block,
    // that the widget took its audio thread down with it.
    QPointer<AudioThread> audio;
    {
        TestVideoWidget w;
        w.startAudioThread();
        audio = w.audio().data();
        // The thread must be running first, so that the widget's end really has to stop it.
        ASSERT_TRUE(waitUntilPumping([&] { return audio->audioThread()->isRunning(); }, 30000));
        QSignalSpy busy(&w, &AbstractVideoWidget::sig_startTalkDeviceBusy);
        emit audio->sig_startTalkDeviceBusy(QStringLiteral("sn1"));
        // Emitter code and widget are on this thread, so the signal is forwarded at once and no
        // events need to be pumped.
        EXPECT_EQ(busy.count(), 1) << "the talk signals are forwarded";
        // The level switch goes to the player directly.
        ASSERT_TRUE(waitUntilPumping([&] { return audio->player() != nullptr; }, 30000));
        w.setCalcLevel(true);
        EXPECT_TRUE(audio->getCalcLevel());
    }
    EXPECT_TRUE(audio.isNull());
}

// ---- Settings ----

TEST(VideoWidget, PropertiesRepaintOnlyOnChange) {
    Painted p;
    PaintCounter counter;
    p.w.overlay()->installEventFilter(&counter);
    ASSERT_TRUE(waitUntilPumping([&] { return counter.paints > 0; }, 30000));
    settle();
    const int before = counter.paints;
    // Both values equal the current ones, so no repaint may follow. The count was taken after the
    // first paint had settled.
    p.w.setBorderWidth(0);
    p.w.setBgTextSize(15);
    settle();
    EXPECT_EQ(counter.paints, before);
    // Goes through Qt's property system by name. For a name that is not declared, setProperty()
    // would just store a dynamic value; the getter's answer proves that the declared property was
    // reached.
    p.w.setProperty("borderWidth", 3);
    EXPECT_EQ(p.w.getBorderWidth(), 3);
    EXPECT_TRUE(waitUntilPumping([&] { return counter.paints > before; }, 30000));
    p.w.setProperty("bgText", QStringLiteral("none here"));
    EXPECT_EQ(p.w.getBgText(), QStringLiteral("none here"));
}

TEST(VideoWidget, BannerPropertiesRestyleTheBanner) {
    TestVideoWidget w;
    w.setBannerBgAlpha(200);
    w.setBannerBgColor(QColor(1, 2, 3));
    w.setBannerTextColor(QColor("#102030"));
    w.setBannerPressColor(QColor("#405060"));
    EXPECT_EQ(w.getBannerBgAlpha(), 200);
    EXPECT_EQ(w.getBannerTextColor(), QColor("#102030"));
    const QString style = w.banner()->styleSheet();
    // The colour and the alpha are set by separate calls and joined in one rgba() value: (1, 2, 3)
    // with 200. The later setters must keep this part of the style.
    EXPECT_TRUE(style.startsWith(QStringLiteral("#bannerWidget{background:rgba(1,2,3,200);border:none;}")));
    EXPECT_TRUE(style.contains(QStringLiteral("QPushButton,QLabel{color:#102030;}")));
    EXPECT_TRUE(style.contains(QStringLiteral("QPushButton:pressed{color:#405060;}")));
}

TEST(VideoWidget, SetWidgetParaHandsTheBannerItsButtonsAndPosition) {
    TestVideoWidget w;
    WidgetPara p;
    p.bannerPosition = 3;
    // The position inside the banner's own settings is different on purpose: the widget's
    // bannerPosition, 3, has to win.
    p.bannerPara.position = 0;
    p.bannerPara.icons = QStringList{QStringLiteral(":/primary/volume.svg")};
    p.bannerPara.names = QStringList{QStringLiteral("cam1_btnSound")};
    p.bannerPara.tips = QStringList{QStringLiteral("sound")};
    p.videoMode = VIDEO_PAINTER;
    w.setWidgetPara(p);
    EXPECT_EQ(w.banner()->getBannerPara().position, 3);
    EXPECT_NE(w.banner()->findChild<QWidget*>(QStringLiteral("cam1_btnSound")), nullptr);
    EXPECT_EQ(w.workingMode(), VIDEO_PAINTER);
    // Shown first, so that the hidden state checked below comes from the new settings.
    w.banner()->show();
    p.bannerVisible = false;
    w.setWidgetPara(p);
    EXPECT_TRUE(w.banner()->isHidden()) << "a banner that is not wanted is hidden";
    w.setVideoFlag(QStringLiteral("cell3"));
    EXPECT_EQ(w.getWidgetPara().videoFlag, QStringLiteral("cell3"));
}

TEST(VideoWidget, PaletteFillsTheBackgroundOnlyWithAColourAndNotInFillMode) {
    TestVideoWidget w;
    w.setPalettex(true);
    EXPECT_FALSE(w.autoFillBackground()) << "transparent palette colour";
    WidgetPara p = w.getWidgetPara();
    p.paletteColor = kBlue;
    w.setWidgetPara(p);
    w.setPalettex(true);
    EXPECT_TRUE(w.autoFillBackground());
    EXPECT_EQ(w.palette().color(QPalette::Inactive, QPalette::Window), kBlue);
    w.setPalettex(false);
    EXPECT_FALSE(w.autoFillBackground());
    // The palette colour is still blue here, so the refusal comes from the scale mode alone.
    w.setScaleMode(SCALE_FILL);
    w.setPalettex(true);
    EXPECT_FALSE(w.autoFillBackground());
}

TEST(VideoWidget, RecordingRequestsGoToTheRecordThreadAsManual) {
    TestVideoWidget w;
    // Without a record thread the requests are ignored and the interval of 5 is not kept.
    w.recordStart(QStringLiteral("/tmp/x"));
    w.recordStop();
    w.setSaveInterval(5);
    EXPECT_FALSE(w.isRecording());
    meltra_test::TestVideoThread thread;
    w.setRecordThread(&thread);
    w.setSaveInterval(60);
    EXPECT_EQ(thread.getSaveInterval(AbstractVideoThread::MANUAL_RECORD), 60);
    // Stores the path and starts the manual recording; the automatic one stays off. The thread is
    // not running, so what is read back is the state the request left in it.
    w.recordStart(QStringLiteral("/tmp/rec"));
    EXPECT_EQ(thread.savePathOf(AbstractVideoThread::MANUAL_RECORD), QStringLiteral("/tmp/rec"));
    EXPECT_TRUE(w.isRecording());
    EXPECT_FALSE(thread.isRecording(AbstractVideoThread::AUTO_RECORD));
    w.recordStop();
    EXPECT_FALSE(w.isRecording());
}

// ---- Lifecycle ----

TEST(VideoWidget, PlayStartShowsTheLayerOfTheSettingsMode) {
    for (VideoMode mode : {VIDEO_NONE, VIDEO_PAINTER, VIDEO_OPENGL, VIDEO_D3D9, VIDEO_D3D11}) {
        SCOPED_TRACE(mode);
        TestVideoWidget w;
        w.setVideoMode(mode);
        w.resize(320, 240);
        w.show();
        QSignalSpy started(&w, &AbstractVideoWidget::sig_receivePlayStart);
        w.receivePlayStart(0);
        // The two painter-like modes show the overlay; the others, no mode included, show the
        // holder and switch its updates off, so that Qt does not paint over what is drawn there.
        // Play finish switches the updates on again.
        const bool painter = mode == VIDEO_PAINTER || mode == VIDEO_OPENGL;
        EXPECT_EQ(w.holder()->isVisible(), !painter);
        EXPECT_EQ(w.overlay()->isVisible(), painter);
        EXPECT_EQ(w.holder()->updatesEnabled(), painter);
        EXPECT_TRUE(w.timer()->isActive());
        EXPECT_EQ(started.count(), 0) << "the derived classes emit it";
        EXPECT_EQ(w.d3d9Child(), nullptr) << "software decoding makes no stand-in";

        // The start signal is left to derived classes, but the finish signal comes from this base,
        // so one is expected.
        QSignalSpy finished(&w, &AbstractVideoWidget::sig_receivePlayFinsh);
        w.receivePlayFinsh(nullptr);
        EXPECT_TRUE(w.holder()->updatesEnabled());
        EXPECT_FALSE(w.timer()->isActive());
        EXPECT_EQ(finished.count(), 1);
    }
}

TEST(VideoWidget, WithHardwareTheStandInLivesFromPlayStartToPlayFinish) {
    TestVideoWidget w;
    VideoPara v;
    v.hardware = QStringLiteral("dxva2");
    w.setVideoPara(v);
    w.setVideoMode(VIDEO_D3D9);
    w.resize(320, 240);
    w.show();
    w.receivePlayStart(0);
    ASSERT_NE(w.d3d9Child(), nullptr);
    // Watches the child itself and not just the widget's pointer to it: after play finish it must
    // be deleted, not merely forgotten.
    QPointer<Nv12D3D9Widget> child = w.d3d9Child();
    EXPECT_TRUE(child->isVisible());
    w.receiveRenderStart();
    EXPECT_TRUE(w.holder()->isVisible());
    EXPECT_FALSE(w.overlay()->isVisible());
    w.onDecoderDestroyed();
    EXPECT_TRUE(w.imageRectangle().isNull());
    w.receivePlayFinsh(nullptr);
    EXPECT_TRUE(child.isNull());
    EXPECT_EQ(w.d3d9Child(), nullptr);
}

TEST(VideoWidget, RenderStartInPainterModeShowsTheOverlayAndDropsTheImage) {
    Painted p;
    p.w.receiveImage(solidImage(40, 30, kGreen), 0);
    ASSERT_FALSE(p.w.heldImage().isNull());
    // The picture left from before is dropped, so that it is not shown in the new stream until its
    // first frame comes.
    p.w.receiveRenderStart();
    EXPECT_TRUE(p.w.heldImage().isNull());
    EXPECT_TRUE(p.w.overlay()->isVisible());
    EXPECT_FALSE(p.w.holder()->isVisible());
}

TEST(VideoWidget, CloseStopsTheOsdTimer) {
    TestVideoWidget w;
    w.show();
    // Play start is called without a running thread; it is what starts the timer that close() has
    // to stop, as no play finish follows here.
    w.receivePlayStart(0);
    ASSERT_TRUE(w.timer()->isActive());
    w.close();
    EXPECT_FALSE(w.timer()->isActive());
}

TEST(VideoWidget, StartedAndFinishedSetTheRunningFlag) {
    TestVideoWidget w;
    w.started();
    EXPECT_TRUE(w.getIsRunning());
    w.finished();
    EXPECT_FALSE(w.getIsRunning());
}

}  // namespace

#include "videowidget_test.moc"
