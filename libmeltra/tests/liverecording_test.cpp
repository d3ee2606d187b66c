// Recording from a live thread over the scripted device, every file read back
// with the MP4 checker: where a file starts and ends, splits by interval,
// size, day and sound, both types at once, refused parameters, the end of
// the stream, and a stream kept only for recording.
#include <gtest/gtest.h>

#include <QDirIterator>

#include <tarvlog/captureappender.h>

#include "core_live/dreviklivethread.h"
#include "core_live/qorvlivevideothread.h"
#include "core_video/pvprotodecodethread.h"
#include "core_videosave/pvprotosavemp4.h"
#include "fake_media/mp4_check.h"
#include "support/framepackets.h"
#include "support/livethreads.h"
#include "support/recordings.h"
#include "support/scopedclock.h"
#include "support/testapplication.h"
#include "testsupport/wait.h"

namespace {

using fake_media::Bytes;
using fake_media::Mp4Report;
using fake_media::VideoCodec;
using meltra_test::HookedLive;
using meltra_test::LiveFrame;
using meltra_test::LiveRig;
using meltra_test::RecordFolder;
using meltra_test::ScopedClock;
using Slot = ScriptedDevice::Slot;
using Type = AbstractVideoThread::RecordType;

const QDateTime kStart(QDate(2024, 3, 9), QTime(14, 25, 1));

// The final files under a folder, in name order (their start stamps).
QStringList recordings(const QString& root) {
    QStringList files;
    QDirIterator it(root, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

Mp4Report check(const QString& file) { return fake_media::checkMp4(file.toStdString(), true); }

// A Drevik thread recording into `folder`/<type>, with sound kept for the
// types in `withSound`.
// The device knows the stream's parameters from its description before the
// first frame, as a camera's stack reports them.
void describeStream(LiveRig& rig, int width = 160, int height = 120, int stream = 0) {
    WyvVideoEncPara v{WyvCodecH264, width, height, 25, 1, 0};
    WyvAudioEncPara a{WyvCodecG711A, 8000, 8, 1};
    rig.facade->setLiveCodecInfo(0, stream, v, a);
}

struct Recorder {
    Recorder(const RecordFolder& folder, LiveRig& rig, std::initializer_list<bool> withSound = {true, true}) {
        describeStream(rig);
        meltra_test::setUp(thread, rig, 0, 0);
        int type = 0;
        for (bool sound : withSound) {
            thread.setSavePath(type, folder.file(type == 0 ? "manual" : "auto"));
            thread.setSaveAudio(type, sound);
            ++type;
        }
    }
    void finish() {
        thread.stop();
        ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
    }
    HookedLive<DrevikLiveThread> thread;
};

struct Stream {
    Stream(int count, int gop, int width = 160, int height = 120) {
        video = fake_media::makeH264Frames(count, width, height, gop);
        sound = fake_media::makeG711Frames(count, 320, fake_media::G711Law::ALaw);
        frames = meltra_test::liveFrames(VideoCodec::H264, video, width, height, sound);
    }
    std::vector<Bytes> video, sound;
    std::vector<LiveFrame> frames;
};

TEST(LiveRecording, AFileStartsAtTheNextKeyFrameAndEndsAtTheNextVideoPacket) {
    RecordFolder folder;
    ScopedClock clock(kStart);
    LiveRig rig;
    const Stream s(60, 10);
    Recorder r(folder, rig, {false, true});
    bool runningAtClose = false;
    r.thread.beforeRecord = [&](int k, const WyvFrameHeader&) {
        if (k == 2 * 3) r.thread.recordStart(Type::MANUAL_RECORD);       // picture 3, a P frame
        if (k == 2 * 35 + 1) r.thread.recordStop(Type::MANUAL_RECORD);   // the sound after picture 35
        if (k == 2 * 36) {  // picture 36
            runningAtClose = r.thread.recorder(0)->isRunning();
            clock.set(kStart.addSecs(5));
        }
    };
    r.thread.play();
    meltra_test::pushFrames(*rig.device, s.frames);
    ASSERT_TRUE(r.thread.waitForRecorded(static_cast<int>(s.frames.size())));
    r.finish();
    EXPECT_TRUE(runningAtClose);  // the skipped sound packet did not close it
    const QStringList files = recordings(folder.file("manual"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith("/2024-03-09/live/20240309T142501_20240309T142506_0.mp4")) << files[0].toStdString();
    const Mp4Report m = check(files[0]);
    ASSERT_TRUE(m.opened) << m.error;
    ASSERT_EQ(m.streams.size(), 1u);  // this type keeps no sound
    EXPECT_EQ(m.video()->packets, 36 - 10 + 1);  // pictures 10 to 36
    EXPECT_TRUE(m.video()->startsWithKey);
    EXPECT_EQ(m.video()->decodedPictures, 27);
    EXPECT_EQ(m.startTimeMs, 0);
    EXPECT_TRUE(recordings(folder.file("auto")).isEmpty());
}

TEST(LiveRecording, TheSaveIntervalSplitsAtTheFirstKeyFrameAfterIt) {
    struct Row {
        int manualInterval, autoInterval;
        int manualFiles, autoFiles;
    };
    for (Row row : {Row{2, 0, 2, 1}, Row{-1, 1, 1, 2}}) {
        SCOPED_TRACE(row.manualInterval);
        RecordFolder folder;
        LiveRig rig;
        const Stream s(40, 10);
        Recorder r(folder, rig);
        r.thread.setSaveInterval(0, row.manualInterval);
        r.thread.setSaveInterval(1, row.autoInterval);
        r.thread.recordStart(0);
        r.thread.recordStart(1);
        r.thread.play();
        meltra_test::pushFrames(*rig.device, 0, 0, s.frames, 0, 30);  // up to picture 14
        ASSERT_TRUE(r.thread.waitForRecorded(30));
        // The intervals run in real time, from the file's first key frame.
        const int longest = std::max(row.manualInterval, row.autoInterval) * 1000 + 50;
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
            return r.thread.getFileTimer(0)->elapsed() >= longest && r.thread.getFileTimer(1)->elapsed() >= longest;
        }, std::chrono::seconds(60)));
        meltra_test::pushFrames(*rig.device, 0, 0, s.frames, 30, s.frames.size());
        ASSERT_TRUE(r.thread.waitForRecorded(static_cast<int>(s.frames.size())));
        r.finish();
        const QStringList manual = recordings(folder.file("manual")), automatic = recordings(folder.file("auto"));
        ASSERT_EQ(manual.size(), row.manualFiles);
        ASSERT_EQ(automatic.size(), row.autoFiles);
        for (const QStringList& files : {manual, automatic}) {
            const Mp4Report first = check(files[0]);
            ASSERT_TRUE(first.opened) << first.error;
            // Picture 20 is the first key frame after the wait.
            EXPECT_EQ(first.video()->packets, files.size() == 2 ? 20 : 40);
            if (files.size() == 2) {
                const Mp4Report second = check(files[1]);
                ASSERT_TRUE(second.opened) << second.error;
                EXPECT_EQ(second.video()->packets, 20);
                EXPECT_TRUE(second.video()->startsWithKey);
                EXPECT_EQ(second.startTimeMs, 0);
            }
        }
    }
}

TEST(LiveRecording, ASizeChangeOpensANewFileOfTheNewSizeForEveryRecordingType) {
    for (bool both : {false, true}) {
        SCOPED_TRACE(both ? "both types" : "one type");
        RecordFolder folder;
        ScopedClock clock(kStart);
        LiveRig rig;
        const std::vector<Bytes> video = fake_media::makeSizeChange({VideoCodec::H264, 160, 120, 5, std::nullopt}, 10,
                                                                    {VideoCodec::H264, 192, 108, 5, std::nullopt}, 10);
        const std::vector<Bytes> sound = fake_media::makeG711Frames(20, 320, fake_media::G711Law::ALaw);
        std::vector<LiveFrame> frames = meltra_test::liveFrames(VideoCodec::H264, video, 160, 120, sound);
        for (LiveFrame& f : frames)
            if (f.video && f.timestamp >= 1000 + 40 * 10) f.width = 192, f.height = 108;
        Recorder r(folder, rig);
        r.thread.recordStart(0);
        if (both) r.thread.recordStart(1);
        r.thread.beforeRecord = [&](int k, const WyvFrameHeader&) {
            if (k == 20) clock.set(kStart.addSecs(3));   // the first picture of the new size
            if (k == 39) clock.set(kStart.addSecs(7));
        };
        r.thread.play();
        meltra_test::pushFrames(*rig.device, frames);
        ASSERT_TRUE(r.thread.waitForRecorded(static_cast<int>(frames.size())));
        r.finish();
        for (int type = 0; type < (both ? 2 : 1); ++type) {
            const QStringList files = recordings(folder.file(type == 0 ? "manual" : "auto"));
            ASSERT_EQ(files.size(), 2) << type;
            const Mp4Report a = check(files[0]), b = check(files[1]);
            ASSERT_TRUE(a.opened && b.opened) << a.error << b.error;
            EXPECT_EQ(a.video()->width, 160);
            EXPECT_EQ(a.video()->packets, 10);
            EXPECT_EQ(b.video()->width, 192);
            EXPECT_EQ(b.video()->height, 108);
            EXPECT_EQ(b.video()->packets, 10);
            EXPECT_EQ(b.video()->decodedPictures, 10);
            ASSERT_NE(b.audio(), nullptr);
            EXPECT_EQ(b.audio()->sampleRate, 8000);
        }
        if (!both) {
            EXPECT_TRUE(recordings(folder.file("auto")).isEmpty());
        }
    }
}

TEST(LiveRecording, ANewDaySplitsBothTypesIntoTheNewDaysFolder) {
    RecordFolder folder;
    ScopedClock clock(QDateTime(QDate(2024, 3, 9), QTime(23, 59, 58)));
    LiveRig rig;
    const Stream s(30, 10);
    Recorder r(folder, rig);
    r.thread.recordStart(0);
    r.thread.recordStart(1);
    r.thread.beforeRecord = [&](int k, const WyvFrameHeader&) {
        if (k == 2 * 15) clock.set(QDateTime(QDate(2024, 3, 10), QTime(0, 0, 1)));  // picture 15, a P frame
        if (k == 2 * 25) clock.set(QDateTime(QDate(2024, 3, 10), QTime(0, 0, 5)));
    };
    r.thread.play();
    meltra_test::pushFrames(*rig.device, s.frames);
    ASSERT_TRUE(r.thread.waitForRecorded(static_cast<int>(s.frames.size())));
    r.finish();
    for (const char* type : {"manual", "auto"}) {
        SCOPED_TRACE(type);
        const QStringList files = recordings(folder.file(type));
        ASSERT_EQ(files.size(), 2);
        EXPECT_TRUE(files[0].contains("/2024-03-09/live/20240309T235958_20240310T000001_0.mp4"))
            << files[0].toStdString();
        EXPECT_TRUE(files[1].contains("/2024-03-10/live/20240310T000001_20240310T000005_0.mp4"))
            << files[1].toStdString();
        EXPECT_EQ(check(files[0]).video()->packets, 20);  // to picture 19; picture 20 is the key frame
        EXPECT_EQ(check(files[1]).video()->packets, 10);
    }
}

TEST(LiveRecording, SoundOfOtherParametersIsKeptOutAndAsksForAKeyFramePerIntervalUntilTheSplit) {
    // A cloud thread: the device layer, not the thread, keeps its codec info,
    // so the split waits until the device reports the new sound.
    RecordFolder folder;
    ScopedClock clock(kStart);
    LiveRig rig;
    const std::vector<Bytes> video = fake_media::makeH264Frames(50, 160, 120, 10);
    const std::vector<Bytes> alaw = fake_media::makeG711Frames(50, 320, fake_media::G711Law::ALaw);
    const std::vector<Bytes> ulaw = fake_media::makeG711Frames(50, 320, fake_media::G711Law::MuLaw);
    std::vector<LiveFrame> frames = meltra_test::liveFrames(VideoCodec::H264, video, 160, 120, alaw);
    for (LiveFrame& f : frames)
        if (!f.video && f.timestamp > 1000 + 40 * 13) {
            f.audioCodec = 4;  // mu-law from the sound after picture 13 on
            f.bytes = &ulaw[static_cast<size_t>((f.timestamp - 1020) / 40)];
        }
    WyvVideoEncPara v{WyvCodecH264, 160, 120, 25, 1, 0};
    WyvAudioEncPara a{WyvCodecG711A, 8000, 8, 1};
    rig.facade->setLiveCodecInfo(0, 0, v, a);
    HookedLive<QorvLiveVideoThread> thread;
    meltra_test::setUp(thread, rig, 0, 0);
    thread.setSavePath(0, folder.file("manual"));
    thread.recordStart(0);
    int requestsAtUpdate = -1;
    thread.beforeRecord = [&](int k, const WyvFrameHeader&) {
        if (k == 2 * 35) {  // the device reports the new sound: the next key frame (40) splits
            WyvAudioEncPara u{WyvCodecG711U, 8000, 8, 1};
            rig.facade->setLiveCodecInfo(0, 0, v, u);
            requestsAtUpdate = rig.device->count(Slot::RequestVideoIFrame);
            clock.set(kStart.addSecs(4));
        }
        if (k == 2 * 45) clock.set(kStart.addSecs(9));
    };
    thread.play();
    meltra_test::pushFrames(*rig.device, frames);
    ASSERT_TRUE(thread.waitForRecorded(static_cast<int>(frames.size())));
    thread.stop();
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
    // Mismatched sound after pictures 13 to 19, 20 to 29 and 30 to 39: one
    // request in each key-frame interval, none after the split.
    EXPECT_EQ(requestsAtUpdate, 3);
    EXPECT_EQ(rig.device->count(Slot::RequestVideoIFrame), 3);
    const QStringList files = recordings(folder.file("manual"));
    ASSERT_EQ(files.size(), 2);
    const Mp4Report first = check(files[0]), second = check(files[1]);
    ASSERT_TRUE(first.opened && second.opened) << first.error << second.error;
    EXPECT_EQ(first.video()->packets, 40);
    const std::vector<Bytes> firstSound(alaw.begin(), alaw.begin() + 13);
    EXPECT_EQ(first.audio()->packets, meltra_test::aacFramesOf(firstSound, meltra_test::kHeaderG711A));
    EXPECT_EQ(second.video()->packets, 10);
    const std::vector<Bytes> secondSound(ulaw.begin() + 40, ulaw.end());
    EXPECT_EQ(second.audio()->packets, meltra_test::aacFramesOf(secondSound, meltra_test::kHeaderG711U));
}

TEST(LiveRecording, InvalidCodecInfoOpensNoFileUntilAValidOneArrives) {
    RecordFolder folder;
    LiveRig rig;
    const Stream s(30, 10);
    ScopedLogCapture log({"meltr"});
    HookedLive<QorvLiveVideoThread> thread;
    meltra_test::setUp(thread, rig, 0, 0);
    thread.setSavePath(1, folder.file("auto"));
    thread.recordStart(1);
    thread.beforeRecord = [&](int k, const WyvFrameHeader&) {
        if (k == 2 * 15) {
            WyvVideoEncPara v{WyvCodecH264, 160, 120, 25, 1, 0};
            WyvAudioEncPara a{WyvCodecG711A, 8000, 8, 1};
            rig.facade->setLiveCodecInfo(0, 0, v, a);
        }
    };
    thread.play();
    meltra_test::pushFrames(*rig.device, s.frames);
    ASSERT_TRUE(thread.waitForRecorded(static_cast<int>(s.frames.size())));
    thread.stop();
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
    EXPECT_EQ(log->count(QString("(pvptvthr) %1 --> video codec param is invalid").arg(thread.getDebugTitle()),
                         Logger::Warning),
              2);  // pictures 0 and 10
    const QStringList files = recordings(folder.file("auto"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(check(files[0]).video()->packets, 10);  // from picture 20
}

TEST(LiveRecording, TheEndOfTheStreamClosesAndRenamesTheFile) {
    RecordFolder folder;
    ScopedClock clock(kStart);
    LiveRig rig;
    const Stream s(20, 10);
    ScopedLogCapture log({"meltr"});
    Recorder r(folder, rig);
    r.thread.recordStart(0);
    r.thread.beforeRecord = [&](int k, const WyvFrameHeader&) {
        if (k == 30) clock.set(kStart.addSecs(2));
    };
    r.thread.play();
    meltra_test::pushFrames(*rig.device, s.frames);
    WyvFrameHeader end;
    end.kind = 0;
    end.length = 0;
    const meltra_test::PacketPtr last = meltra_test::headerPacket(end, {});
    ASSERT_TRUE(rig.device->pushRaw(0, last.get()));
    ASSERT_TRUE(r.thread.waitForEnd(std::chrono::seconds(30)));
    EXPECT_EQ(log->count("(pvptvthr) 127.0.0.7:0 --> end of file", Logger::Info), 1);
    const QStringList files = recordings(folder.file("manual"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith("20240309T142501_20240309T142503_0.mp4")) << files[0].toStdString();
    const Mp4Report m = check(files[0]);
    ASSERT_TRUE(m.opened) << m.error;
    EXPECT_EQ(m.video()->packets, 20);
}

TEST(LiveRecording, WithoutAPreviewPacketsAreRecordedAndNothingIsDecoded) {
    for (int stream : {0, 1}) {
        SCOPED_TRACE(stream);
        RecordFolder folder;
        LiveRig rig;
        const Stream s(30, 10);
        ScopedLogCapture log({"meltr"});
        HookedLive<DrevikLiveThread> thread;
        describeStream(rig, 160, 120, stream);
        meltra_test::setUp(thread, rig, 0, stream);
        thread.setSavePath(0, folder.file("manual"));
        std::atomic<int> pictures{0};
        QObject::connect(thread.m_decodeThr, &PvProtoDecodeThread::sig_decodeVideoOK, &thread,
                         [&](yuv_frame_s*, rgb_frame_s*, bool) { ++pictures; }, Qt::DirectConnection);
        thread.recordStart(0);
        thread.previewRef() = 1;
        thread.play();
        meltra_test::pushFrames(*rig.device, 0, stream, s.frames, 0, 10);  // pictures 0 to 4
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return pictures >= 5; }, std::chrono::seconds(60)));
        // Nobody watches: the packets are recorded, the decode queue is
        // emptied and nothing is decoded.
        thread.previewRef() = 0;
        meltra_test::pushFrames(*rig.device, 0, stream, s.frames, 10, 40);  // pictures 5 to 19
        ASSERT_TRUE(thread.waitForRecorded(40));
        EXPECT_EQ(thread.closeDecoderOnPause, stream == 0);
        if (stream == 0) {
            // The main stream's decoder goes while nobody watches.
            ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return log->count("(ffpg) destroy video decoder") != 0; },
                                                       std::chrono::seconds(60)));
        }
        EXPECT_EQ(pictures, 5);
        EXPECT_TRUE(thread.m_decodeThr->isDecodePaused());
        // Watched again: the main stream needs a new decoder, the
        // sub-stream's was kept.
        thread.previewRef() = 1;
        meltra_test::pushFrames(*rig.device, 0, stream, s.frames, 40, s.frames.size());  // 20 to 29
        ASSERT_TRUE(thread.waitForRecorded(static_cast<int>(s.frames.size())));
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return pictures >= 15; }, std::chrono::seconds(60)));
        EXPECT_EQ(log->count("(ffpg) create video decoder"), stream == 0 ? 2 : 1);
        thread.stop();
        ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
        EXPECT_EQ(pictures, 15);
        const QStringList files = recordings(folder.file("manual"));
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(check(files[0]).video()->packets, 30);
    }
}

}  // namespace
