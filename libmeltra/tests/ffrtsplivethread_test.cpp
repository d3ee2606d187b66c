// FFRtspLiveThread over the scripted device, whose record points at the RTSP
// peer (rtspPort, one lens, two streams): the device's own addresses with
// Basic and Digest accounts holding "@", ":" and UTF-8, no account text in
// the log or on standard error, index and device checks, a restart on a codec
// change at the device, and recordings split, named and closed.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryFile>
#include <QUrl>

#include <tarvlog/captureappender.h>

#include <unistd.h>

#include <map>
#include <memory>

#include "core_facade/wyvnetdevice.h"
#include "core_live/ffrtsplivethread.h"
#include "core_videosave/savemp4ffmpeg.h"
#include "fake_media/mp4_check.h"
#include "rtsp_peer_process.h"
#include "support/ffmpegthreadprobe.h"
#include "support/livethreads.h"
#include "support/recordings.h"
#include "support/testapplication.h"

namespace {

using meltra_test::ThreadProbe;
using meltra_test::ThreadSignals;
using meltra_test::waitUntil;
using meltra_test::finishThread;

const std::string kUser = "zh\xC4\x81ng@cam";
const std::string kPassword = "p@ss:w\xC3\xB6rd";

// One peer per account form for the whole program.
rtsp_peer::RtspPeer& peer(const std::string& auth) {
    static std::map<std::string, std::unique_ptr<rtsp_peer::RtspPeer>> peers;
    auto& p = peers[auth];
    if (!p) {
        p = std::make_unique<rtsp_peer::RtspPeer>(rtsp_peer::Options{
            auth, kUser, kPassword, {"/stream1=h264,320x240,15,00ff00,alaw", "/stream2=h265,320x240,15,0000ff,mulaw"}});
        std::string why;
        EXPECT_TRUE(p->start(&why)) << why;
    }
    return *p;
}

// The scripted device at the peer's address and port, with the account.
struct RtspRig : meltra_test::LiveRig {
    RtspRig(const rtsp_peer::RtspPeer& p, const std::string& password = kPassword) : LiveRig(1, 2) {
        device->connectAs(QStringLiteral("127.0.0.1"));
        WyvDevSrchUserData record = device->getUserData();
        record.rtspPort = p.port();
        record.lensCount = 1;
        record.streamCount = 2;
        device->setUserData(record);
        device->setUserName(QString::fromStdString(kUser));
        device->setPassword(QString::fromStdString(password));
    }
};

std::unique_ptr<FFRtspLiveThread> makeLive(const RtspRig& rig, int stream) {
    auto t = std::make_unique<FFRtspLiveThread>();
    t->bindDevice(rig.facade);
    t->setStreamChannel(0, stream);
    t->setVideoMode(VIDEO_PAINTER);
    t->setOpenSleepTime(200);
    t->previewRef() = 1;
    return t;
}


// Standard error into a file for the object's lifetime.
class StderrCapture {
public:
    StderrCapture() {
        file_.open();
        saved_ = dup(2);
        fflush(stderr);
        dup2(file_.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QByteArray text() {
        restore();
        QFile f(file_.fileName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// Every form the account may take in a line.
QStringList secretForms() {
    const QString user = QString::fromStdString(kUser), password = QString::fromStdString(kPassword);
    return {password, QString::fromLatin1(QUrl::toPercentEncoding(password)), QStringLiteral("p@ss"),
            QStringLiteral("p%40ss"), user, QString::fromLatin1(QUrl::toPercentEncoding(user))};
}

class FFRtspLiveAuth : public ::testing::TestWithParam<const char*> {};

TEST_P(FFRtspLiveAuth, DeviceAddressesWithEncodedAccountsPlayAndNothingLeaks) {
    RtspRig rig(peer(GetParam()));
    ScopedLogCapture log({"meltr"});
    StderrCapture err;
    for (int stream = 0; stream < 2; ++stream) {
        SCOPED_TRACE(stream);
        auto t = makeLive(rig, stream);
        ThreadProbe probe(*t);
        t->play();
        ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.images >= 3 && s.audioBytes > 0; }));
        EXPECT_EQ(t->getVideoUrl(), QStringLiteral("rtsp://%1:%2@127.0.0.1:%3/stream%4")
                                        .arg(QString::fromStdString(kUser), QString::fromStdString(kPassword))
                                        .arg(peer(GetParam()).port())
                                        .arg(stream + 1));
        EXPECT_TRUE(meltra_test::nearColour(probe.state().imageCentre, stream == 0 ? qRgb(0, 255, 0) : qRgb(0, 0, 255)));
        EXPECT_EQ(t->objectName(), QStringLiteral("FFRtspLiveThread"));
        finishThread(*t);
    }
    {
        // A wrong password fails the open, which is tried again.
        RtspRig wrong(peer(GetParam()), "p@ss:wrong");
        auto t = makeLive(wrong, 0);
        ThreadProbe probe(*t);
        t->play();
        ASSERT_TRUE(waitUntil([&] { return log->count("init input failed") >= 2; }));
        EXPECT_TRUE(log->contains("open input err(rtsp://***:***@127.0.0.1:"));
        finishThread(*t);
        EXPECT_EQ(probe.state().playStarts, 0);
    }
    const QString standardError = QString::fromUtf8(err.text());
    for (const QString& secret : secretForms()) {
        EXPECT_FALSE(standardError.contains(secret)) << secret.toStdString();
        for (const QString& line : log->messages()) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, FFRtspLiveAuth, ::testing::Values("basic", "digest"));

TEST(FFRtspLiveThread, AddressByIndexAndAMissingDevice) {
    RtspRig rig(peer("digest"));
    ScopedLogCapture log({"meltr"});
    auto t = makeLive(rig, 0);
    t->setStreamChannel(2, 0);  // index 4 of a list of four
    EXPECT_FALSE(t->parseVideoUrl());
    EXPECT_EQ(log->count("(ffrlthr) 127.0.0.1 --> get urls (4:4)  fail", Logger::Error), 1);
    t->setStreamChannel(0, 1);
    ASSERT_TRUE(t->parseVideoUrl());
    EXPECT_TRUE(t->getVideoUrl().endsWith(QStringLiteral("/stream2")));

    FFRtspLiveThread unbound;
    WyvVideoEncPara video{};
    WyvAudioEncPara audio{};
    EXPECT_FALSE(unbound.parseVideoUrl());
    EXPECT_EQ(unbound.getLatestRecordCodec(video, audio), -1);
    EXPECT_EQ(log->count("(ffrlthr) dev is null", Logger::Error), 2);

    // The account ends at the last "@" of the authority and is decoded once.
    const std::pair<QString, QString> accounts[] = {
        {"rtsp://a%40b:c%3Ad%25@h:1/s", "rtsp://a@b:c:d%@h:1/s"},
        {"rtsp://admin:p%2541ss@h:1/s", "rtsp://admin:p%41ss@h:1/s"},
        {"rtsp://ad%40min:a%40b@h:1/x@y?z@w", "rtsp://ad@min:a@b@h:1/x@y?z@w"},
        {"rtsp://u:p%2Fa%3F%23%20%C3%A9@h/m?q@r", QString::fromUtf8("rtsp://u:p/a?# \xC3\xA9@h/m?q@r")},
        {"rtsp://admin@h:1/s", "rtsp://admin:@h:1/s"},
        {"rtsp://h:1/s@x", "rtsp://h:1/s@x"},
        {"rtsp://h:1/s", "rtsp://h:1/s"},
        {"/media/a%40b@c.mp4", "/media/a%40b@c.mp4"},
    };
    for (const auto& c : accounts) EXPECT_EQ(FFRtspLiveThread::plainAccount(c.first), c.second) << c.first.toStdString();
}

TEST(FFRtspLiveThread, CodecChangeAtTheDeviceRestartsAndReopens) {
    RtspRig rig(peer("digest"));
    WyvVideoEncPara h264{WyvCodecH264, 320, 240, 15, 1, 900000};
    WyvAudioEncPara alaw{WyvCodecG711A, 8000, 16, 1};
    ASSERT_EQ(rig.facade->setLiveCodecInfo(0, 0, h264, alaw), Success);
    ScopedLogCapture log({"meltr"});
    auto t = makeLive(rig, 0);
    ThreadProbe probe(*t);
    t->play();
    ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.images >= 3; }));
    EXPECT_EQ(t->recordVideoPara().codec, WyvCodecH264);
    EXPECT_EQ(log->count("restart rtsp thr"), 0);
    WyvVideoEncPara h265{WyvCodecH265, 640, 360, 15, 1, 900000};
    ASSERT_EQ(rig.facade->setLiveCodecInfo(0, 0, h265, alaw), Success);
    ASSERT_TRUE(waitUntil([&] { return log->contains("restart rtsp thr"); }));
    ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.playStarts >= 2; }));
    const int images = probe.state().images;
    ASSERT_TRUE(probe.waitFor([&](const ThreadSignals& s) { return s.images >= images + 3; }));
    // The reopened run took the new parameters and does not restart again.
    EXPECT_EQ(t->recordVideoPara().codec, WyvCodecH265);
    EXPECT_EQ(log->count("restart rtsp thr"), 1);
    finishThread(*t);
}

struct RecordCase {
    int stream;
    const char* videoCodec;
};

TEST(FFRtspLiveThread, RecordingIsSplitNamedAndClosed) {
    RtspRig rig(peer("digest"));
    const RecordCase cases[] = {{0, "h264"}, {1, "hevc"}};
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.videoCodec);
        meltra_test::RecordFolder folder;
        auto t = makeLive(rig, c.stream);
        t->setSavePath(0, folder.file("rec"));
        t->setSaveInterval(0, 1);
        ThreadProbe probe(*t);
        t->play();
        ASSERT_TRUE(probe.waitFor([](const ThreadSignals& s) { return s.images >= 1; }));
        t->recordStart(0);
        // Finished files are "<start>_<end>_<channel>.mp4" in <path>/<day>/live.
        auto finals = [&] {
            QStringList names;
            QDirIterator it(folder.file("rec"), {QStringLiteral("*_*_0.mp4")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) names << it.next();
            return names;
        };
        ASSERT_TRUE(waitUntil([&] { return finals().size() >= 2; }));
        EXPECT_EQ(t->recordAudioPara().codec, c.stream == 0 ? WyvCodecG711A : WyvCodecG711U);
        EXPECT_EQ(t->recordAudioPara().channelCount, 1);
        EXPECT_EQ(t->recordVideoPara().reserved, 400000);  // the bit rate of 320x240
        t->recordStop(0);
        ASSERT_TRUE(waitUntil([&] { return !t->writer(0)->isRunning(); }));
        ASSERT_TRUE(waitUntil([&] { return finals().size() >= 3; }));
        int withSound = 0;
        for (const QString& name : finals()) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(name.contains(QStringLiteral("/live/")));
            const fake_media::Mp4Report report = fake_media::checkMp4(name.toStdString());
            ASSERT_TRUE(report.opened) << report.error;
            ASSERT_NE(report.video(), nullptr);
            EXPECT_EQ(report.video()->codec, c.videoCodec);
            EXPECT_EQ(report.video()->width, 320);
            EXPECT_TRUE(report.video()->startsWithKey);
            ASSERT_NE(report.audio(), nullptr);
            EXPECT_EQ(report.audio()->codec, "aac");
            // The last file may end before its first AAC frame, and then
            // declares no layout of its own.
            if (report.audio()->packets > 0) {
                EXPECT_EQ(report.audio()->channels, 1);
                ++withSound;
            }
        }
        EXPECT_GE(withSound, 2);
        // Nothing is left under a working name.
        QDirIterator working(folder.file("rec"), {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
        int all = 0;
        while (working.hasNext()) {
            working.next();
            ++all;
        }
        EXPECT_EQ(all, finals().size());
        finishThread(*t);
    }
}

}  // namespace
