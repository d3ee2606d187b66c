// The writer base's start/pause/stop protocol and the two auxiliary writers:
// WAV conversion, ADTS headers and raw pictures.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <chrono>

#include <tarvlog/captureappender.h>

#include "core_videobase/abstractsavethread.h"
#include "core_videobase/saveaudio.h"
#include "core_videobase/savevideo.h"
#include "support/recordings.h"
#include "support/testapplication.h"
#include "testsupport/wait.h"

namespace {

using meltra_test::RecordFolder;

// A writer whose loop only counts.
class CountingWriter : public AbstractSaveThread {
public:
    ~CountingWriter() override { stop(); }
    bool init() override {
        ++inits;
        return initResult;
    }
    void save() override {
        ++saves;
        QThread::msleep(1);
    }
    void close() override { ++closes; }
    bool initResult = true;
    std::atomic<int> inits{0}, saves{0}, closes{0};
};

QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AbstractSaveThread, OpenRunsTheLoopAndStopClosesBeforeItReturns) {
    ScopedLogCapture log({"meltr"});
    CountingWriter w;
    w.open("first.mp4");
    ASSERT_TRUE(w.getIsOpen());
    ASSERT_TRUE(w.isRunning());
    // A second open keeps the first name and does not restart.
    w.open("second.mp4");
    EXPECT_EQ(w.getFileName(), "first.mp4");
    EXPECT_EQ(w.inits, 1);
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return w.saves != 0; }, std::chrono::seconds(60)));
    w.stop();
    EXPECT_FALSE(w.getIsOpen());
    EXPECT_FALSE(w.isRunning());
    EXPECT_EQ(w.closes, 1);
    EXPECT_EQ(log->count("(abssthr) start record -> file: first.mp4", Logger::Info), 1);
    EXPECT_EQ(log->count("(abssthr) stop record -> file: first.mp4", Logger::Info), 1);
    // A closed writer opens again under a new name.
    w.open("second.mp4");
    EXPECT_EQ(w.getFileName(), "second.mp4");
    w.stop();
    EXPECT_EQ(w.closes, 2);
}

TEST(AbstractSaveThread, StopOnANeverOpenedWriterAndAFailedInitDoNothing) {
    CountingWriter w;
    w.stop();
    EXPECT_EQ(w.closes, 0);
    w.initResult = false;
    w.open("x.mp4");
    EXPECT_FALSE(w.getIsOpen());
    EXPECT_FALSE(w.isRunning());
    w.stop();
    EXPECT_EQ(w.closes, 0);
    EXPECT_EQ(w.saves, 0);
}

TEST(AbstractSaveThread, PauseTogglesOnlyWhileOpen) {
    CountingWriter w;
    w.pause();
    EXPECT_FALSE(w.getIsPause());
    w.open("p.mp4");
    w.pause();
    EXPECT_TRUE(w.getIsPause());
    w.pause();
    EXPECT_FALSE(w.getIsPause());
    w.pause();
    w.stop();
    EXPECT_FALSE(w.getIsPause());
}

TEST(AbstractSaveThread, DestroyingARunningWriterStopsIt) {
    std::atomic<int>* closes = nullptr;
    {
        auto* w = new CountingWriter;
        w->open("d.mp4");
        ASSERT_TRUE(w->isRunning());
        closes = new std::atomic<int>(0);
        QObject::connect(w, &QThread::finished, [closes] { ++*closes; });
        delete w;
    }
    EXPECT_EQ(*closes, 1);
    delete closes;
}

TEST(AbstractSaveThread, DeleteFileRemovesOnlyAnEmptyFile) {
    RecordFolder folder;
    const QString empty = folder.file("empty.mp4"), full = folder.file("full.mp4");
    QFile(empty).open(QIODevice::WriteOnly);
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    AbstractSaveThread::deleteFile(empty);
    AbstractSaveThread::deleteFile(full);
    AbstractSaveThread::deleteFile(folder.file("missing.mp4"));
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_TRUE(QFile::exists(full));
}

TEST(SaveAudio, AWavFileReplacesThePcmFileWithTheGoldenHeader) {
    RecordFolder folder;
    const QString pcm = folder.file("sound.pcm");
    SaveAudio w;
    w.setPara(SaveAudioType_Wav, 16000, 2, 1);
    w.open(pcm);
    ASSERT_TRUE(w.isRunning());
    const QByteArray a(1000, 'a'), b(234, 'b');
    w.write(a.constData(), a.size());
    w.pause();  // a paused writer takes nothing
    w.write(b.constData(), b.size());
    w.pause();
    w.write(b.constData(), b.size());
    w.stop();
    EXPECT_FALSE(QFile::exists(pcm));
    const QByteArray wav = readAll(folder.file("sound.wav"));
    ASSERT_EQ(wav.size(), 44 + 1234);
    const unsigned char golden[44] = {
        'R', 'I', 'F', 'F', 0xF6, 0x04, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
        2,   0,   0x80, 0x3E, 0, 0, 0x00, 0xFA, 0, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0xD2, 0x04, 0, 0};
    EXPECT_EQ(wav.left(44), QByteArray(reinterpret_cast<const char*>(golden), 44));
    EXPECT_EQ(wav.mid(44), a + b);
}

TEST(SaveAudio, ANameWithoutPcmKeepsItsSound) {
    RecordFolder folder;
    const QString name = folder.file("sound.raw");
    ScopedLogCapture log({"meltr"});
    SaveAudio w;
    w.setPara(SaveAudioType_Wav, 8000, 1, 1);
    w.open(name);
    const QByteArray a(100, 'a');
    w.write(a.constData(), a.size());
    w.stop();
    EXPECT_EQ(readAll(name), a);
    EXPECT_EQ(log->count("no pcm in the name", Logger::Warning), 1);
}

TEST(SaveAudio, RawAndAdtsTypesWriteTheirBytes) {
    struct Row {
        SaveAudioType type;
        int rate;
        QByteArray header;
    };
    // L = 100 + 7 = 107; profile 1, mono.
    const Row rows[] = {
        {SaveAudioType_Pcm, 8000, QByteArray()},
        {SaveAudioType_Aac, 22050, QByteArray("\xFF\xF1\x5C\x40\x0D\x7F\xFC", 7)},  // index 7
        {SaveAudioType_Aac, 7000, QByteArray("\xFF\xF1\x4C\x40\x0D\x7F\xFC", 7)},   // index 3
        {SaveAudioType_None, 8000, QByteArray()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        RecordFolder folder;
        const QString name = folder.file("a.aac");
        SaveAudio w;
        w.setPara(row.type, row.rate, 1, 1);
        w.open(name);
        const QByteArray block(100, 'z');
        w.write(block.constData(), block.size());
        w.stop();
        const QByteArray want = row.type == SaveAudioType_None ? QByteArray() : row.header + block;
        EXPECT_EQ(readAll(name), want);
    }
    EXPECT_EQ(SaveAudio::adtsHeader(100, 1, 22050, 1), QByteArray("\xFF\xF1\x5C\x40\x0D\x7F\xFC", 7));
    EXPECT_EQ(SaveAudio::sampleRateIndex(96000), 0);
    EXPECT_EQ(SaveAudio::sampleRateIndex(8000), 11);
    EXPECT_EQ(SaveAudio::sampleRateIndex(7350), 3);
}

TEST(SaveAudio, AFileThatCannotBeOpenedLeavesTheWriterClosed) {
    ScopedLogCapture log({"meltr"});
    SaveAudio w;
    w.setPara(SaveAudioType_Pcm, 8000, 1, 1);
    w.open("/nonexistent-folder/a.pcm");
    EXPECT_FALSE(w.getIsOpen());
    EXPECT_EQ(log->count("(abssthr) /nonexistent-folder/a.pcm --> open file err", Logger::Error), 1);
}

TEST(SaveVideo, TypeOneWritesTheThreePlanesOfEachPictureAndTypeZeroNothing) {
    const fake_media::Bytes picture = fake_media::makeYuvPicture(640, 480, 3);
    ASSERT_EQ(picture.size(), 640u * 480 * 3 / 2);
    auto* y = const_cast<quint8*>(picture.data());
    quint8* u = y + 640 * 480;
    quint8* v = u + 76800;
    for (SaveVideoType type : {SaveVideoType_Yuv, SaveVideoType_None}) {
        RecordFolder folder;
        const QString name = folder.file("v.yuv");
        SaveVideo w;
        w.setPara(type, 640, 480, 25);
        w.open(name);
        w.write(y, u, v);
        w.write(y, u, v);
        w.stop();
        const QByteArray file = readAll(name);
        if (type == SaveVideoType_None) {
            EXPECT_TRUE(QFile::exists(name));
            EXPECT_TRUE(file.isEmpty());
            continue;
        }
        ASSERT_EQ(file.size(), 2 * (640 * 480 + 2 * 76800));
        const QByteArray one(reinterpret_cast<const char*>(picture.data()), static_cast<int>(picture.size()));
        EXPECT_EQ(file, one + one);
    }
}

// The queued path, which the class-wide direct-write switch keeps off in the
// system: blocks reach the file through the writer's own thread.
class QueuedSaveAudio : public SaveAudio {
public:
    QueuedSaveAudio() { directWrite = false; }
    using SaveAudio::pendingCount;
    ~QueuedSaveAudio() override {
        stop();
        directWrite = true;
    }
};

class QueuedSaveVideo : public SaveVideo {
public:
    QueuedSaveVideo() { directWrite = false; }
    using SaveVideo::pendingCount;
    ~QueuedSaveVideo() override {
        stop();
        directWrite = true;
    }
};

TEST(SaveAudio, QueuedBlocksAreWrittenByTheWritersThread) {
    RecordFolder folder;
    const QString name = folder.file("q.pcm");
    const QByteArray a(300, 'a');
    {
        QueuedSaveAudio w;
        w.setPara(SaveAudioType_Pcm, 8000, 1, 1);
        w.open(name);
        for (int i = 0; i < 3; ++i) w.write(a.constData(), a.size());
        // What is still queued at stop is dropped; wait until all was taken.
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return w.pendingCount() == 0; }, std::chrono::seconds(60)));
        w.stop();
    }
    EXPECT_EQ(readAll(name), a + a + a);
    {
        const fake_media::Bytes picture = fake_media::makeYuvPicture(32, 16, 0);
        auto* y = const_cast<quint8*>(picture.data());
        QueuedSaveVideo w;
        w.setPara(SaveVideoType_Yuv, 32, 16, 25);
        const QString video = folder.file("q.yuv");
        w.open(video);
        w.write(y, y + 512, y + 640);
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return w.pendingCount() == 0; }, std::chrono::seconds(60)));
        w.stop();
        EXPECT_EQ(readAll(video).size(), 768);
    }
}

}  // namespace
