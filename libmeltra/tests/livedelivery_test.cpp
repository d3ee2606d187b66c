// Decoded frames of a live thread reaching a receiver on this (the GUI)
// thread over blocking queued connections, by video mode: images of the
// stream's colour, picture planes, surface records; and snapshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstring>

#include "core_videobase/hw_surface.h"
#include "core_live/dreviklivethread.h"
#include "fake_media/media_source.h"
#include "support/livethreads.h"
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

namespace {

using fake_media::Rgb;
using fake_media::VideoCodec;
using meltra_test::HookedLive;
using meltra_test::LiveRig;

const Rgb kRed{200, 30, 40};

// What arrived, copied while the decode thread waits for us.
class Receiver : public QObject {
public:
    // The receiver belongs to the thread that creates it, and the blocking calls run there. The
    // decode thread stands still until that thread processes events, so a test must wait through
    // serveUntil() and not by sleeping.
    explicit Receiver(AbstractVideoThread* thread) {
        const auto blocking = Qt::BlockingQueuedConnection;
        connect(thread, &AbstractVideoThread::receiveImage, this, [this](const QImage& image, int) {
            ++images;
            const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
            centre = {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
            size = image.size();
        }, blocking);
        // receiveFrame has two overloads, one for planes with their strides and one for surface
        // records, so each connection must name its signature.
        connect(thread,
                QOverload<int, int, quint8*, quint8*, quint8*, uint, uint, uint>::of(&AbstractVideoThread::receiveFrame),
                this, [this](int w, int h, quint8* y, quint8* u, quint8* v, uint, uint, uint) {
                    ++planar;
                    size = QSize(w, h);
                    // Only the first sample of each plane is kept, which is enough for a solid
                    // colour. It is copied here because the pointers are not used once the decode
                    // thread goes on.
                    yuv = {y[0], u[0], v[0]};
                }, blocking);
        connect(thread, QOverload<int, int, quint8*, bool>::of(&AbstractVideoThread::receiveFrame), this,
                [this](int w, int h, quint8* data, bool changed) {
                    ++surfaces;
                    if (changed) ++codecChanges;
                    // The data pointer leads to a hw_surface_s record, not to pixels. A null
                    // record leaves an empty size, which fails the size check.
                    const auto* s = reinterpret_cast<const hw_surface_s*>(data);
                    surfaceSize = s != nullptr ? QSize(s->width, s->height) : QSize();
                    size = QSize(w, h);
                }, blocking);
        // This connection does not block. A queued call carries its own copies of the image and
        // the name, so the sender need not wait.
        connect(thread, &AbstractVideoThread::snapImage, this, [this](const QImage& image, const QString& name) {
            ++snaps;
            snapSize = image.size();
            snapName = name;
        });
    }
    // Serves the queued calls until `done` holds (30 s at most).
    bool serveUntil(const std::function<bool()>& done) { return ostrel::testsupport::waitUntilPumping(done, 30000); }

    int images = 0, planar = 0, surfaces = 0, codecChanges = 0, snaps = 0;
    Rgb centre;
    fake_media::Yuv yuv;
    QSize size, surfaceSize, snapSize;
    QString snapName;
};

struct Delivery {
    // Everything is set before play(), and the receiver is connected by then, so no early picture
    // is missed.
    Delivery(VideoMode mode, const QString& hardware) : receiver(&thread) {
        meltra_test::setUp(thread, rig, 0, 1);
        thread.setVideoMode(mode);
        thread.setHardware(hardware);
        thread.previewRef() = 1;
        video = fake_media::makeVideoFrames({VideoCodec::H264, 160, 120, 10, kRed}, 20);
        frames = meltra_test::liveFrames(VideoCodec::H264, video, 160, 120);
    }
    ~Delivery() {
        // The thread may wait in a blocking call to us: serve until it ends.
        thread.stop();
        receiver.serveUntil([&] { return thread.ended(); });
    }
    // The order of the members matters: the receiver connects to the thread in its constructor, so
    // the thread must already exist. On destruction the receiver goes first, after the destructor
    // has seen the thread end.
    LiveRig rig;
    HookedLive<DrevikLiveThread> thread;
    Receiver receiver;
    std::vector<fake_media::Bytes> video;
    std::vector<meltra_test::LiveFrame> frames;
};

TEST(LiveDelivery, PaintedModeDeliversImagesOfTheStreamsColour) {
    Delivery d(VIDEO_PAINTER, "none");
    d.thread.play();
    meltra_test::pushFrames(*d.rig.device, 0, 1, d.frames, 0, d.frames.size());
    ASSERT_TRUE(d.receiver.serveUntil([&] { return d.receiver.images >= 20; }));
    EXPECT_EQ(d.receiver.size, QSize(160, 120));
    // The tolerance is 6 here and 3 for the planes, since an image has also been converted back to
    // RGB.
    EXPECT_NEAR(d.receiver.centre.r, kRed.r, 6);
    EXPECT_NEAR(d.receiver.centre.g, kRed.g, 6);
    EXPECT_NEAR(d.receiver.centre.b, kRed.b, 6);
    // The counters of the other two signals must stay at zero, as one mode delivers in one form.
    EXPECT_EQ(d.receiver.planar + d.receiver.surfaces, 0);
}

TEST(LiveDelivery, PlaneModeDeliversThePicturePlanes) {
    Delivery d(VIDEO_OPENGL, "none");
    d.thread.play();
    meltra_test::pushFrames(*d.rig.device, 0, 1, d.frames, 0, d.frames.size());
    ASSERT_TRUE(d.receiver.serveUntil([&] { return d.receiver.planar >= 20; }));
    const fake_media::Yuv want = fake_media::toYuv(kRed);
    EXPECT_NEAR(d.receiver.yuv.y, want.y, 3);
    EXPECT_NEAR(d.receiver.yuv.u, want.u, 3);
    EXPECT_NEAR(d.receiver.yuv.v, want.v, 3);
    EXPECT_EQ(d.receiver.images, 0);
}

TEST(LiveDelivery, SurfaceModeDeliversSurfaceRecords) {
    Delivery d(VIDEO_D3D9, "dxva2");
    d.thread.play();
    meltra_test::pushFrames(*d.rig.device, 0, 1, d.frames, 0, d.frames.size());
    ASSERT_TRUE(d.receiver.serveUntil([&] { return d.receiver.surfaces >= 20; }));
    EXPECT_EQ(d.receiver.surfaceSize, QSize(160, 120));
    // The flag is set once among the twenty pictures, not with each of them.
    EXPECT_EQ(d.receiver.codecChanges, 1);  // the decoder's first picture
    EXPECT_EQ(d.receiver.planar + d.receiver.images, 0);
}

TEST(LiveDelivery, ASnapshotNeedsAPreviewAndThenWritesAJpeg) {
    QTemporaryDir dir;
    Delivery d(VIDEO_OPENGL, "none");
    d.thread.setSnapPreview(true);
    d.thread.play();
    // Half of the frames are held back, so that pictures still arrive after the snapshot has been
    // asked for.
    meltra_test::pushFrames(*d.rig.device, 0, 1, d.frames, 0, 10);
    ASSERT_TRUE(d.receiver.serveUntil([&] { return d.receiver.planar >= 10; }));
    const QString ignored = dir.filePath("none/shot.jpg");
    // The preview is off only during this call. The request must be refused at once: if it were
    // kept, the frames pushed later would fulfil it.
    d.thread.previewRef() = 0;
    d.thread.snap(ignored);
    d.thread.previewRef() = 1;
    // None of these folders exists yet, so the snapshot has to create the whole path.
    const QString name = dir.filePath("snap/2024-03-09/live/shot_1.jpg");
    d.thread.snap(name);
    meltra_test::pushFrames(*d.rig.device, 0, 1, d.frames, 10, d.frames.size());
    ASSERT_TRUE(d.receiver.serveUntil([&] { return d.receiver.snaps >= 1; }));
    EXPECT_EQ(d.receiver.snapName, name);
    EXPECT_EQ(d.receiver.snapSize, QSize(160, 120));
    // The file is opened as soon as the signal is served, so it must have been written before
    // snapImage was emitted.
    QFile jpeg(name);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // A JPEG file begins with these three bytes, so this checks the format and not only the name.
    EXPECT_TRUE(jpeg.read(3).startsWith("\xFF\xD8\xFF"));
    // The missing folder shows that the refused request left nothing on disk, and the count below
    // that it sent no signal.
    EXPECT_FALSE(QDir(dir.filePath("none")).exists());
    EXPECT_EQ(d.receiver.snaps, 1);
}

}  // namespace
