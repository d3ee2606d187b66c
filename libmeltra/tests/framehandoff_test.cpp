// The picture hand-off between a decode thread and a widget: each kind of
// picture reaches the widget with pixels of its own (the decoder's buffer is
// overwritten right after the signal), as from the shown thread; pictures
// published while the widget's thread is busy leave only the newest one,
// the others counted as skipped; after detach nothing more arrives.
// Threads meet through Qt's event loop here: ASan/UBSan only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstring>
#include <thread>
#include <vector>

#include "core_videobase/hw_surface.h"
#include "core_videobase/abstractvideowidget.h"
#include "support/testvideothread.h"
#include "testsupport/wait_qt.h"
#define MELTRA_TEST_WIDGET_APPLICATION
#include "support/testapplication.h"

namespace {

::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new meltra_test::TestApplicationOf<QApplication>);

using ostrel::testsupport::waitUntilPumping;

// What the widget's frame slots were handed: the first byte of every plane
// and whether the call counted as the shown thread's.
struct Shown {
    std::string kind;
    std::vector<int> firstBytes;
    bool fromShownThread = false;
};

class RecordingWidget : public AbstractVideoWidget {
public:
    explicit RecordingWidget(QObject* shows) { videoThread = shows; }
    void attach(AbstractVideoThread* t) { frameHandOff.attach(t, this); }
    void detach() { frameHandOff.detach(); }
    void setDrawnSize(const QSize& size) { frameHandOff.setDrawnSize(size); }
    std::vector<Shown> shown;

    void receiveImage(const QImage& image, int) override {
        shown.push_back({"image", {qRed(image.pixel(0, 0))}, fromVideoThread()});
    }
    void receiveFrame(int, int, quint8* y, quint8* u, quint8* v, uint, uint, uint) override {
        shown.push_back({"yuv", {y[0], u[0], v[0]}, fromVideoThread()});
    }
    void receiveFrame(int, int, quint8* y, quint8* uv, uint, uint) override {
        shown.push_back({"nv12", {y[0], uv[0]}, fromVideoThread()});
    }
    void receiveFrame(int, int, quint8* data, bool) override { shown.push_back(surface("d3d9", data)); }
    void receiveFrame(int, int, quint8* data, int, bool) override { shown.push_back(surface("d3d11", data)); }

private:
    Shown surface(const char* kind, quint8* data) {
        const auto* s = reinterpret_cast<const hw_surface_s*>(data);
        return {kind, {s->planes[0][0], s->planes[1][0]}, fromVideoThread()};
    }
};

// Planes of a 4 x 4 picture filled with `value` (u large enough for the
// interleaved chroma of NV12), overwritten by the caller.
struct Planes {
    explicit Planes(int value) : y(16, value), u(8, value + 1), v(4, value + 2) {}
    std::vector<quint8> y, u, v;
};

// Publishes one picture of each kind from a thread of its own, then
// overwrites the buffers the signals pointed at.
void publishEveryKind(meltra_test::TestVideoThread& t, int value) {
    std::thread decoder([&] {
        Planes p(value);
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(qRgb(value, 0, 0));
        emit t.receiveImage(image, 0);
        emit t.receiveFrame(4, 4, p.y.data(), p.u.data(), p.v.data(), 4, 2, 2);
        emit t.receiveFrame(4, 4, p.y.data(), p.u.data(), 4, 4);
        hw_surface_s s{4, 4, HW_SURFACE_NV12, {p.y.data(), p.u.data(), nullptr}, {4, 4, 0}};
        emit t.receiveFrame(4, 4, reinterpret_cast<quint8*>(&s), false);
        emit t.receiveFrame(4, 4, reinterpret_cast<quint8*>(&s), 0, false);
        std::fill(p.y.begin(), p.y.end(), 0xee);
        std::fill(p.u.begin(), p.u.end(), 0xee);
    });
    decoder.join();
}

TEST(FrameHandOff, EveryKindArrivesWithItsOwnPixelsAsFromTheShownThread) {
    meltra_test::TestVideoThread t;
    RecordingWidget w(&t);
    w.attach(&t);
    publishEveryKind(t, 10);
    ASSERT_TRUE(waitUntilPumping([&] { return !w.shown.empty(); }, 10000));
    // The five went into one slot while this thread did not run: the newest stays.
    ASSERT_EQ(w.shown.size(), 1u);
    EXPECT_EQ(w.shown[0].kind, "d3d11");
    EXPECT_EQ(w.shown[0].firstBytes, (std::vector<int>{10, 11}));
    EXPECT_TRUE(w.shown[0].fromShownThread);
    EXPECT_EQ(w.framesSkippedForDisplay(), 4u);

    // Each kind alone, served before the next.
    struct Row {
        const char* kind;
        std::vector<int> firstBytes;
    };
    const Row rows[] = {{"image", {20}}, {"yuv", {20, 21, 22}}, {"nv12", {20, 21}}, {"d3d9", {20, 21}}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].kind);
        w.shown.clear();
        std::thread decoder([&] {
            Planes p(20);
            QImage image(2, 2, QImage::Format_RGB32);
            image.fill(qRgb(20, 0, 0));
            hw_surface_s s{4, 4, HW_SURFACE_NV12, {p.y.data(), p.u.data(), nullptr}, {4, 4, 0}};
            switch (i) {
            case 0: emit t.receiveImage(image, 0); break;
            case 1: emit t.receiveFrame(4, 4, p.y.data(), p.u.data(), p.v.data(), 4, 2, 2); break;
            case 2: emit t.receiveFrame(4, 4, p.y.data(), p.u.data(), 4, 4); break;
            default: emit t.receiveFrame(4, 4, reinterpret_cast<quint8*>(&s), false); break;
            }
            std::fill(p.y.begin(), p.y.end(), 0xee);
            std::fill(p.u.begin(), p.u.end(), 0xee);
            std::fill(p.v.begin(), p.v.end(), 0xee);
        });
        decoder.join();
        ASSERT_TRUE(waitUntilPumping([&] { return !w.shown.empty(); }, 10000));
        ASSERT_EQ(w.shown.size(), 1u);
        EXPECT_EQ(w.shown[0].kind, rows[i].kind);
        EXPECT_EQ(w.shown[0].firstBytes, rows[i].firstBytes);
        EXPECT_TRUE(w.shown[0].fromShownThread);
    }
    EXPECT_EQ(w.framesSkippedForDisplay(), 4u) << "nothing skipped while the widget kept up";
}

TEST(FrameHandOff, AThreadThatIsNotTheShownOneIsRefusedAndDetachStopsEverything) {
    meltra_test::TestVideoThread shown, other;
    RecordingWidget w(&shown);
    w.attach(&other);
    publishEveryKind(other, 30);
    ASSERT_TRUE(waitUntilPumping([&] { return !w.shown.empty(); }, 10000));
    EXPECT_FALSE(w.shown[0].fromShownThread) << "the slots see who published it";

    // Published, then detached before this thread ran: dropped.
    w.shown.clear();
    publishEveryKind(other, 40);
    w.detach();
    publishEveryKind(other, 50);
    // A marker on the same queue: once it has run, anything posted before it has too.
    bool marker = false;
    QMetaObject::invokeMethod(&w, [&] { marker = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntilPumping([&] { return marker; }, 10000));
    EXPECT_TRUE(w.shown.empty());
}

// Each widget tells the thread it shows the size it draws at: the thread
// makes pictures at the largest of them, at full size while one of them has
// no size, and forgets a widget once detached.
TEST(FrameHandOff, TheThreadLearnsTheLargestSizeItsWidgetsDrawAt) {
    meltra_test::TestVideoThread t;
    RecordingWidget a(&t), b(&t);
    EXPECT_TRUE(t.viewerSizes().wanted().isEmpty()) << "nobody shows it: the full picture";
    a.setDrawnSize(QSize(160, 90));
    a.attach(&t);
    EXPECT_EQ(t.viewerSizes().wanted(), QSize(160, 90)) << "a size told before the attach";
    b.attach(&t);
    EXPECT_TRUE(t.viewerSizes().wanted().isEmpty()) << "a widget without a size yet";
    b.setDrawnSize(QSize(100, 120));
    EXPECT_EQ(t.viewerSizes().wanted(), QSize(160, 120)) << "the larger of each side";
    b.detach();
    EXPECT_EQ(t.viewerSizes().wanted(), QSize(160, 90));
    a.setDrawnSize(QSize());
    EXPECT_TRUE(t.viewerSizes().wanted().isEmpty()) << "zoomed: the full picture";
    a.setDrawnSize(QSize(80, 45));
    a.detach();
    EXPECT_TRUE(t.viewerSizes().wanted().isEmpty());
    meltra_test::TestVideoThread next;
    a.attach(&next);
    EXPECT_EQ(next.viewerSizes().wanted(), QSize(80, 45)) << "the size goes on to the next thread";
}

}  // namespace
