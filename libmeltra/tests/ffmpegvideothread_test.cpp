// FFmpegVideoThread against GStreamer's RTSP server (tools/rtsp_peer, one
// peer for the program) and against listeners that never answer or are
// closed: pictures of the source colour, size and rate, G.711 sound as
// stereo PCM, the open and read limits, stop while blocked, pause and drop
// at the peer, a resize that restarts the thread. Then local MOV and MKV
// files made by the ffmpeg program: picture and sound, sound only, picture
// only, and a turned picture that forces software decoding.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <tarvlog/captureappender.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core_video/ffmpegvideothread.h"
#include "rtsp_peer_process.h"
#include "support/ffmpegthreadprobe.h"
#include "support/hwdevice.h"
#include "support/testapplication.h"

namespace {

using meltra_test::ThreadProbe;
using meltra_test::ThreadSignals;
using meltra_test::waitUntil;
using meltra_test::finishThread;

rtsp_peer::RtspPeer& peer() {
    static std::unique_ptr<rtsp_peer::RtspPeer> instance = [] {
        auto p = std::make_unique<rtsp_peer::RtspPeer>(rtsp_peer::Options{
            "none", "", "",
            {"/h264=h264,320x240,15,00ff00,alaw", "/h265=h265,320x240,25,0000ff,mulaw",
             "/resize=h264,320x240,15,ff0000", "/plain=h264,160x120,15,ffffff"}});
        std::string why;
        EXPECT_TRUE(p->start(&why)) << why;
        return p;
    }();
    return *instance;
}

QString url(const char* path) { return QString::fromStdString(peer().url(path)); }

// The thread with the flag the loop clears while nobody previews.
class PeekThread : public FFmpegVideoThread {
public:
    bool keyFrameWasSeen() const { return keyFrameSeen; }
    using FFmpegVideoThread::shownScalerMade;
};

std::unique_ptr<PeekThread> makeThread(const QString& address, VideoMode mode = VIDEO_PAINTER) {
    auto t = std::make_unique<PeekThread>();
    t->setVideoUrl(address);
    t->setVideoMode(mode);
    t->setOpenSleepTime(200);
    t->previewRef() = 1;
    return t;
}


struct SourceCase {
    const char* path;
    const char* codecRender;
    QRgb colour;
    int rate;
    int codecId;
};

TEST(FFmpegVideoThread, RtspStreamsGivePicturesOfTheSourceAndStereoSound) {
    const SourceCase cases[] = {
        {"/h264", "H264 320x240", qRgb(0, 255, 0), 15, AV_CODEC_ID_H264},
        {"/h265", "H265 320x240", qRgb(0, 0, 255), 25, AV_CODEC_ID_HEVC},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.path);
        ScopedLogCapture log({"meltr"});
        auto t = makeThread(url(c.path));
        ThreadProbe probe(*t);
        t->play();
        ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.images >= 10 && s.audioBytes >= 16000; }));
        const ThreadSignals s = probe.state();
        EXPECT_GE(s.playStarts, 1);
        EXPECT_GE(s.renderStarts, 1);
        EXPECT_EQ(s.imageSize, QSize(320, 240));
        EXPECT_TRUE(meltra_test::nearColour(s.imageCentre, c.colour))
            << std::hex << s.imageCentre << " vs " << c.colour;
        EXPECT_TRUE(s.codecRenders.contains(QString::fromLatin1(c.codecRender))) << s.codecRenders.join(',').toStdString();
        EXPECT_EQ(s.audioFormats, 1);
        EXPECT_EQ(s.audioRate, 8000);
        EXPECT_EQ(s.audioChannels, 2);
        EXPECT_EQ(s.audioBits, 16);
        EXPECT_TRUE(s.audioStereoPairs);
        EXPECT_EQ(t->getFrameRate(), c.rate);
        EXPECT_EQ(t->videoCodecId(), c.codecId);
        finishThread(*t);
        EXPECT_EQ(probe.state().playFinishes, 1);
        EXPECT_EQ(log->count("teminate rtsp thr"), 1);
        EXPECT_EQ(log->count("restart rtsp thr"), 0);
    }
}

TEST(FFmpegVideoThread, PlanesInModeTwoAndNothingDecodedWithoutPreview) {
    auto t = makeThread(url("/plain"), VIDEO_OPENGL);
    ThreadProbe probe(*t);
    t->play();
    ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.planarFrames >= 5; }));
    ThreadSignals s = probe.state();
    EXPECT_EQ(s.planarWidth, 160);
    EXPECT_NEAR(s.planarY, 235, 12);  // white in limited range
    EXPECT_EQ(s.images, 0);
    EXPECT_EQ(s.audioFormats, 0);  // no sound on this mount

    // Nobody previews: reading goes on, decoding stops; back at the next key frame.
    t->previewRef() = 0;
    ASSERT_TRUE(waitUntil([&] { return !t->keyFrameWasSeen(); }));
    probe.reset();
    t->previewRef() = 1;
    ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.planarFrames >= 2; }));
    // The render restarts after a period without preview.
    EXPECT_FALSE(probe.state().codecRenders.isEmpty());
    finishThread(*t);
}

TEST(FFmpegVideoThread, SnapshotsAreJpegFilesInModesOneAndTwo) {
    QTemporaryDir dir;
    for (const VideoMode mode : {VIDEO_PAINTER, VIDEO_OPENGL}) {
        SCOPED_TRACE(mode);
        auto t = makeThread(url("/plain"), mode);
        ThreadProbe probe(*t);
        t->play();
        ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.images + s.planarFrames >= 2; }));
        const QString name = dir.filePath(QStringLiteral("snap_%1.jpg").arg(int(mode)));
        t->snap(name);
        ASSERT_TRUE(t->getIsSnap());
        // The thread writes the file and hands the rest to "snapFinsh" here.
        ASSERT_TRUE(waitUntil([&] { return !t->getIsSnap(); }));
        const QImage image(name, "jpg");
        EXPECT_EQ(image.size(), QSize(160, 120));
        EXPECT_TRUE(meltra_test::nearColour(image.pixel(80, 60), qRgb(255, 255, 255)));
        if (mode == VIDEO_OPENGL) EXPECT_EQ(probe.state().images, 0);
        finishThread(*t);
    }
}

TEST(FFmpegVideoThread, SilentListenerEndsTheOpenAtTheConnectTimeout) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("rtsp://127.0.0.1:%1/stream1").arg(silent.serverPort());
    std::vector<std::unique_ptr<QTcpSocket>> accepted;
    auto acceptAll = [&] {
        while (silent.hasPendingConnections()) accepted.emplace_back(silent.nextPendingConnection());
        return accepted.size();
    };
    {
        ScopedLogCapture log({"meltr"});
        auto t = makeThread(address);
        t->play();
        ASSERT_TRUE(waitUntil([&] { acceptAll(); return log->contains("open timeout (500000:"); }));
        EXPECT_TRUE(t->isReadTimeout());
        EXPECT_TRUE(waitUntil([&] { return t->isOpenTimeout(); }));
        finishThread(*t);
    }
    {
        // Connect time-out 0: three seconds; a stop inside the open ends it at once.
        ScopedLogCapture log({"meltr"});
        auto t = makeThread(address);
        t->setConnectTimeout(0);
        t->play();
        ASSERT_TRUE(waitUntil([&] { acceptAll(); return log->contains("open timeout (3000000:"); }));
        // The next attempt has connected and waits inside FFmpeg's open.
        const size_t seen = acceptAll();
        ASSERT_TRUE(waitUntil([&] { return acceptAll() >= seen + 2; }));
        finishThread(*t);
        EXPECT_GE(log->count("try to stop"), 1);
        EXPECT_EQ(log->count("teminate rtsp thr"), 1);
    }
}

TEST(FFmpegVideoThread, ClosedPortFailsTheConnectCheckAndRetries) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ScopedLogCapture log({"meltr"});
    auto t = makeThread(QStringLiteral("rtsp://127.0.0.1:%1/stream1").arg(port));
    ThreadProbe probe(*t);
    t->play();
    ASSERT_TRUE(waitUntil([&] { return log->count("check connect failed", Logger::Debug) >= 2; }));
    EXPECT_TRUE(t->isOpenTimeout());
    finishThread(*t);
    EXPECT_EQ(probe.state().playStarts, 0);
}

TEST(FFmpegVideoThread, PauseAtThePeerTimesOutRestartsAndPlaysAfterResume) {
    ScopedLogCapture log({"meltr"});
    auto t = makeThread(url("/plain"));
    t->setReadTimeout(1000);
    ThreadProbe probe(*t);
    t->play();
    ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.images >= 3; }));
    ASSERT_TRUE(peer().command("pause"));
    ASSERT_TRUE(waitUntil([&] { return log->contains("restart rtsp thr"); }));
    EXPECT_TRUE(log->contains("read timeout (1000:"));
    EXPECT_TRUE(log->contains("read frame err(1:"));
    ASSERT_TRUE(peer().command("resume"));
    const int before = probe.state().images;
    ASSERT_TRUE(probe.waitFor([&](const ThreadSignals& s) { return s.images >= before + 3 && s.playStarts >= 2; }));
    finishThread(*t);
    EXPECT_TRUE(log->contains("teminate rtsp thr"));
}

TEST(FFmpegVideoThread, WithoutReadTimeoutThreeErrorsEndTheThread) {
    ScopedLogCapture log({"meltr"});
    auto t = makeThread(url("/plain"));
    ThreadProbe probe(*t);
    t->play();
    ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.images >= 3; }));
    ASSERT_TRUE(peer().command("drop"));
    // It ends on its own, without a restart.
    ASSERT_TRUE(waitUntil([&] { return t->isFinished() && log->contains("teminate rtsp thr"); }));
    EXPECT_TRUE(log->contains("read frame err(3:"));
    EXPECT_EQ(log->count("restart rtsp thr"), 0);
    EXPECT_EQ(probe.state().playFinishes, 1);
    t->wait();
}

TEST(FFmpegVideoThread, StopWhileBlockedInReadNeverRestarts) {
    ScopedLogCapture log({"meltr"});
    auto t = makeThread(url("/plain"));
    t->setReadTimeout(30000);
    ThreadProbe probe(*t);
    t->play();
    ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.images >= 2; }));
    ASSERT_TRUE(peer().command("pause"));
    finishThread(*t);
    ASSERT_TRUE(peer().command("resume"));
    EXPECT_EQ(log->count("restart rtsp thr"), 0);
    EXPECT_EQ(log->count("teminate rtsp thr"), 1);
    // No restart arrives later through the event loop either.
    QCoreApplication::processEvents();
    EXPECT_FALSE(t->isRunning());
}

TEST(FFmpegVideoThread, ResizeAtThePeerRestartsAtTheFirstMismatchingPicture) {
    ScopedLogCapture log({"meltr"});
    auto t = makeThread(url("/resize"));
    ThreadProbe probe(*t);
    t->play();
    ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.images >= 3; }));
    EXPECT_EQ(probe.state().imageSize, QSize(320, 240));
    ASSERT_TRUE(peer().command("size /resize 480x272"));
    ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.imageSize == QSize(480, 272); }));
    EXPECT_TRUE(log->contains("restart rtsp thr"));
    EXPECT_GE(probe.state().playStarts, 2);
    finishThread(*t);
}

// Files made once per program by the ffmpeg program.
class MediaFiles {
public:
    static const MediaFiles& get() {
        static MediaFiles files;
        return files;
    }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    bool ok() const { return ok_; }

private:
    MediaFiles() {
        const QStringList picture = {"-f", "lavfi", "-i", "color=c=0x00ff00:s=160x120:r=25:d=2"};
        const QStringList sound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=2"};
        const QStringList h264 = {"-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p"};
        ok_ = make(picture + sound + h264 + QStringList{"-c:a", "pcm_mulaw", "-shortest"}, "both.mov") &&
              make(sound + QStringList{"-c:a", "pcm_alaw"}, "sound.mkv") && make(picture + h264, "picture.mkv") &&
              make(picture + QStringList{"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, "fullrange.mkv");
    }
    bool make(const QStringList& args, const char* name) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"), QStringList{"-v", "error", "-y"} + args + QStringList{path(name)});
        return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
    }
    QTemporaryDir dir_;
    bool ok_ = false;
};

// Plays a file to its end; the thread ends itself after three reads at the end.
ThreadSignals playToEnd(FFmpegVideoThread& t, ScopedLogCapture& log) {
    ThreadProbe probe(t);
    t.play();
    EXPECT_TRUE(waitUntil([&] { return t.isFinished() && log->contains("teminate rtsp thr"); }));
    t.wait();
    return probe.state();
}

TEST(FFmpegVideoThreadFiles, MovWithPictureAndMuLawPlaysBoth) {
    ASSERT_TRUE(MediaFiles::get().ok());
    ScopedLogCapture log({"meltr"});
    auto t = makeThread(MediaFiles::get().path("both.mov"));
    const ThreadSignals s = playToEnd(*t, log);
    EXPECT_EQ(s.playStarts, 1);
    EXPECT_GE(s.images, 40);
    EXPECT_EQ(s.imageSize, QSize(160, 120));
    EXPECT_TRUE(meltra_test::nearColour(s.imageCentre, qRgb(0, 255, 0)));
    EXPECT_EQ(s.audioFormats, 1);
    EXPECT_EQ(s.audioRate, 8000);
    EXPECT_EQ(s.audioChannels, 2);
    // Two seconds of 8 kHz stereo 16-bit, less what the last reads leave.
    EXPECT_GE(s.audioBytes, 50000);
    EXPECT_TRUE(s.audioStereoPairs);
    EXPECT_EQ(t->getFrameRate(), 25);
    EXPECT_TRUE(log->contains("read frame err(3:"));
}

// A file painted smaller than its picture: converted at the painted size, by
// one scaler for all its pictures, also for a full-range (JPEG) picture
// format, which swscale's own cache would make again for every picture.
TEST(FFmpegVideoThreadFiles, PicturesAreConvertedAtTheShownSizeByOneScaler) {
    ASSERT_TRUE(MediaFiles::get().ok());
    struct Row {
        const char* file;
        QSize shown;
        QSize painted;
    } const rows[] = {
        {"picture.mkv", QSize(80, 60), QSize(80, 60)},
        {"fullrange.mkv", QSize(80, 60), QSize(80, 60)},
        {"fullrange.mkv", QSize(400, 300), QSize(160, 120)},  // never above its own size
        {"picture.mkv", QSize(), QSize(160, 120)},            // a viewer that wants the full picture
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " shown " + std::to_string(row.shown.width()));
        ScopedLogCapture log({"meltr"});
        auto t = makeThread(MediaFiles::get().path(row.file));
        const int viewer = 0;
        t->viewerSizes().set(&viewer, row.shown);
        std::atomic<int> mostMade{0};
        QObject::connect(
            t.get(), &AbstractVideoThread::receiveImage, t.get(),
            [&](const QImage&, int) { mostMade = std::max(mostMade.load(), t->shownScalerMade()); },
            Qt::DirectConnection);
        const ThreadSignals s = playToEnd(*t, log);
        EXPECT_GE(s.images, 40);
        EXPECT_EQ(s.imageSize, row.painted);
        EXPECT_TRUE(meltra_test::nearColour(s.imageCentre, qRgb(0, 255, 0)));
        EXPECT_EQ(mostMade.load(), 1);
    }
}

TEST(FFmpegVideoThreadFiles, SoundOnlyGivesNoPictureSignals) {
    ASSERT_TRUE(MediaFiles::get().ok());
    ScopedLogCapture log({"meltr"});
    auto t = makeThread(MediaFiles::get().path("sound.mkv"), VIDEO_OPENGL);
    const ThreadSignals s = playToEnd(*t, log);
    EXPECT_EQ(s.playStarts, 1);
    EXPECT_EQ(s.images, 0);
    EXPECT_EQ(s.planarFrames, 0);
    EXPECT_EQ(s.sizeChanges, 0);
    EXPECT_TRUE(s.codecRenders.isEmpty());
    EXPECT_EQ(s.audioFormats, 1);
    EXPECT_GE(s.audioBytes, 50000);
    EXPECT_EQ(log->count("no video stream in ", Logger::Warning), 1);
}

TEST(FFmpegVideoThreadFiles, PictureOnlyAnnouncesNoSound) {
    ASSERT_TRUE(MediaFiles::get().ok());
    ScopedLogCapture log({"meltr"});
    auto t = makeThread(MediaFiles::get().path("picture.mkv"), VIDEO_OPENGL);
    const ThreadSignals s = playToEnd(*t, log);
    EXPECT_GE(s.planarFrames, 40);
    EXPECT_NEAR(s.planarY, 145, 12);  // green in limited range
    EXPECT_EQ(s.audioFormats, 0);
    EXPECT_EQ(s.audioBytes, 0);
    EXPECT_EQ(log->count("no audio stream in ", Logger::Warning), 1);
}

TEST(FFmpegVideoThreadFiles, TurnedPictureForcesSoftwareDecoding) {
    ASSERT_TRUE(MediaFiles::get().ok());
    {
        ScopedLogCapture log({"meltr"});
        auto t = makeThread(MediaFiles::get().path("picture.mkv"));
        t->setHardware(QStringLiteral("dxva2"));
        t->setRotate(90);
        const ThreadSignals s = playToEnd(*t, log);
        EXPECT_EQ(t->getHardware(), QStringLiteral("none"));
        EXPECT_GE(s.images, 40);
        EXPECT_EQ(log->count("create hw ctx err"), 0);
    }
    if (meltra_test::vaapiDeviceOpens()) return;  // the hardware path below needs a machine without one
    ScopedLogCapture log({"meltr"});
    auto t = makeThread(MediaFiles::get().path("picture.mkv"));
    t->setHardware(QStringLiteral("dxva2"));
    ThreadProbe probe(*t);
    t->play();
    // No software fall-back: the open fails and is tried again.
    ASSERT_TRUE(waitUntil([&] { return log->count("init video failed") >= 2; }));
    EXPECT_TRUE(log->contains("create hw ctx err "));
    finishThread(*t);
    EXPECT_EQ(probe.state().images, 0);
}

TEST(FFmpegVideoThreadFiles, BrokenFilesFailCleanlyOrPlayWhatTheyHold) {
    ASSERT_TRUE(MediaFiles::get().ok());
    QTemporaryDir dir;
    // Garbage: every open fails and is tried again.
    {
        QFile garbage(dir.filePath("garbage.mov"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        QByteArray bytes(4096, '\0');
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
        garbage.write(bytes);
        garbage.close();
        ScopedLogCapture log({"meltr"});
        auto t = makeThread(garbage.fileName());
        t->play();
        ASSERT_TRUE(waitUntil([&] { return log->count("init input failed") >= 2; }));
        finishThread(*t);
    }
    // A file cut in the middle opens and ends at its cut through three
    // failed reads, without a restart.
    {
        QFile cut(dir.filePath("cut.mkv"));
        QFile picture(MediaFiles::get().path("picture.mkv"));
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
        const QByteArray bytes = picture.readAll();
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 2));
        cut.close();
        ScopedLogCapture log({"meltr"});
        auto t = makeThread(cut.fileName());
        const ThreadSignals s = playToEnd(*t, log);
        EXPECT_EQ(s.playStarts, 1);
        EXPECT_LT(s.images, 50);
        EXPECT_TRUE(log->contains("read frame err(3:"));
        EXPECT_EQ(log->count("restart rtsp thr"), 0);
    }
}

}  // namespace
