// The video source thread base through a test subclass with its own run loop:
// defaults, the fixed order of its operations, the per-type settings, the
// run-state operations, snapshots, size and camera texts, checkOpen,
// checkPath, stop2, and the frame and sound slots.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <tarvlog/captureappender.h>

#include "helper/quihelper.h"
#include "support/testapplication.h"
#include "support/testvideothread.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace {

using meltra_test::TestVideoThread;
using T = AbstractVideoThread;
using SteadyClock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot distort a measured wait; the result
// is cut to whole milliseconds.
long long msSince(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// Index of a virtual function in the vtable (Itanium ABI), -1 when not virtual.
template <typename F>
long vtableSlot(F f) {
    // Under this ABI a pointer to a member function is two words: the function or its vtable
    // offset, then the adjustment of this. The build stops where that size does not hold.
    static_assert(sizeof(F) == 2 * sizeof(long));
    long raw[2];
    std::memcpy(raw, &f, sizeof raw);
    // A virtual function is stored as its byte offset in the vtable plus 1, so an odd first word
    // marks it. With 8-byte pointers, a first word of 17 gives (17 - 1) / 8, slot 2.
    if ((raw[0] & 1) == 0) return -1;
    return (raw[0] - 1) / static_cast<long>(sizeof(void*));
}

// QThread::run is protected, so its address can be taken only through a derived class. No object
// of this type is needed.
struct QThreadRunSlot : QThread {
    static long slot() { return vtableSlot(&QThreadRunSlot::run); }
};

// The signatures of one kind of meta-object method, in order, one per line.
std::string methodsOf(QMetaMethod::MethodType type) {
    const QMetaObject& mo = AbstractVideoThread::staticMetaObject;
    QStringList out;
    // Starting at methodOffset leaves out what QThread and QObject declare, so a change of the Qt
    // base does not disturb the comparison.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == type) out << QString::fromLatin1(mo.method(i).methodSignature());
    // One signature per line lets a failed comparison show which entry was added, dropped or
    // moved.
    return out.join('\n').toStdString();
}

// A running thread, stopped and joined at the end of the test.
struct RunningThread {
    // play returns before the loop is known to turn, so the first turn is awaited; the operations
    // under test ignore a thread that does not run.
    RunningThread() {
        thread.play();
        thread.waitForTurns(1);
    }
    // This body runs before the member is destroyed, and destroying a QThread that still runs
    // aborts the process.
    ~RunningThread() {
        thread.stop();
        thread.waitForRunEnd();
    }
    TestVideoThread thread;
};

// The assertion leaves only this helper: a failed write is reported, but the calling test goes on.
// The 32x16 size is checked again in the snapshot signal.
void writeImage(const QString& file, const char* format) {
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(file, format)) << file.toStdString();
}

TEST(AbstractVideoThread, PropertiesStartAtTheirDefaults) {
    TestVideoThread t;
    EXPECT_EQ(t.getHardware(), "none");
    EXPECT_EQ(t.getTransport(), "tcp");
    EXPECT_EQ(t.getCaching(), 500);
    EXPECT_EQ(t.getOpenSleepTime(), 3000);
    EXPECT_EQ(t.getReadTimeout(), 0);
    EXPECT_EQ(t.getConnectTimeout(), 500);
    EXPECT_EQ(t.getBufferSize(), "0x0");
    EXPECT_EQ(t.getVideoMode(), VIDEO_NONE);
    EXPECT_EQ(t.getVideoCore(), VIDEOCORE_FFMPEG);
    EXPECT_EQ(t.getDecodeType(), DECODE_FAST_BILINEAR);
    EXPECT_EQ(t.getVideoWidth(), 0);
    EXPECT_EQ(t.getVideoHeight(), 0);
    EXPECT_EQ(t.getFrameRate(), 0);
    EXPECT_EQ(t.getRotate(), 0);
    EXPECT_EQ(t.sampleRateValue(), 8000);
    EXPECT_EQ(t.channelCountValue(), 1);
    EXPECT_EQ(t.errorCountValue(), 0);
    EXPECT_FALSE(t.getOnlyAudio());
    EXPECT_FALSE(t.getPlayRepeat());
    EXPECT_TRUE(t.getSnapName().isEmpty());
    EXPECT_TRUE(t.getVideoUrl().isEmpty());
    EXPECT_EQ(t.getDuration(), 0);
    EXPECT_EQ(t.getPosition(), 0);
    EXPECT_EQ(t.getSpeed(), 1.0);
    EXPECT_FALSE(t.getTimer()->isValid());
    EXPECT_TRUE(t.lastDataTime().isValid());

    // Atomics cannot be copied, so the list holds their addresses.
    for (std::atomic<bool>* f : {&t.stopFlag(), &t.openFlag(), &t.pauseFlag(), &t.snapFlag(), &t.openedFlag(),
                                 &t.snapPreviewFlag(), &t.keyFrameSeenFlag(), &t.readTimeoutFlag(), &t.isOwned()})
        EXPECT_FALSE(*f);
    // The one flag checked here that starts raised.
    EXPECT_TRUE(t.renderRestartFlag());
    EXPECT_FALSE(t.isOpenTimeout());
    EXPECT_FALSE(t.isReadTimeout());
    EXPECT_EQ(t.previewRef(), 0);
    EXPECT_EQ(t.referenceCount(), 0);

    for (int type : {T::MANUAL_RECORD, T::AUTO_RECORD}) {
        // -1 is also the answer for a type outside the range, so the value alone does not tell an
        // unset interval from a wrong type.
        EXPECT_EQ(t.getSaveInterval(type), -1);
        EXPECT_TRUE(t.savePathOf(type).isEmpty());
        EXPECT_FALSE(t.isRecording(type));
        EXPECT_TRUE(t.saveAudioOf(type));
        EXPECT_FALSE(t.fileTimerOf(type)->isValid());
        EXPECT_TRUE(t.getFileName(type).isEmpty());
    }
    EXPECT_TRUE(T::debugInfo);
    EXPECT_TRUE(T::sharedData);
    // Looked up by name, because a queued connection or a signal spy can carry an enum only once
    // its type is registered.
    EXPECT_NE(QMetaType::type("RecorderState"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("RecordType"), QMetaType::UnknownType);
}

TEST(AbstractVideoThread, VirtualOperationsKeepTheirSlotOrder) {
    // Callers built against the class reach a virtual function by its slot number. Inserting or
    // moving one shifts those behind it, so such a caller would end up in a different function.
    const long order[] = {
        vtableSlot(&T::getHardware),    vtableSlot(&T::setHardware), vtableSlot(&T::setReadTimeout),
        vtableSlot(&T::setGeometry),    vtableSlot(&T::checkOpen),   vtableSlot(&T::setMP4FileName),
        vtableSlot(&T::renameMP4File),  vtableSlot(&T::setVideoMode), vtableSlot(&T::readMediaInfo),
        vtableSlot(&T::getDuration),    vtableSlot(&T::getPosition), vtableSlot(&T::setPosition),
        vtableSlot(&T::getSpeed),       vtableSlot(&T::setSpeed),    vtableSlot(&T::stop2),
        vtableSlot(&T::play),           vtableSlot(&T::stop),        vtableSlot(&T::pause),
        vtableSlot(&T::next),           vtableSlot(&T::snap),        vtableSlot(&T::snapFinsh),
    };
    // QThread's last virtual function is run, so the first operation the class adds takes the slot
    // right after it, and the others must follow without a gap.
    const long first = QThreadRunSlot::slot() + 1;
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(order[i], first + long(i)) << "operation " << i;
}

TEST(AbstractVideoThread, SignalsAndSlotsKeepTheirMetaObjectOrder) {
    // The index of a method in the meta-object follows its declaration order, so the whole list is
    // compared as one text: a renamed, moved, added or removed signal fails it.
    EXPECT_EQ(methodsOf(QMetaMethod::Signal),
              QStringList({"receivePlayStart(int)",
                           "receivePlayFinsh(QObject*)",
                           "receiveImage(QImage,int)",
                           "snapImage(QImage,QString)",
                           "receiveSizeChanged()",
                           "recorderStateChanged(RecorderState,QString)",
                           "receiveRenderStart()",
                           "sig_updateCodecRender(QString,int,int)",
                           "receiveFrame(int,int,quint8*,quint8*,quint8*,uint,uint,uint)",
                           "receiveFrame(int,int,quint8*,quint8*,uint,uint)",
                           "receiveFrame(int,int,quint8*,bool)",
                           "receiveFrame(int,int,quint8*,int,bool)",
                           "receiveAudioFormat(int,int,int)",
                           "receiveAudio(QByteArray)",
                           "receiveVolume(int)",
                           "receiveMuted(bool)",
                           "receiveDuration(qlonglong)",
                           "receivePosition(qlonglong)",
                           "sig_decoderDestroyed()",
                           "sig_connExceedMax()",
                           "sig_otherError()"})
                  .join('\n')
                  .toStdString());
    // Virtual functions declared as slots appear here as well, so moving one of them changes both
    // this list and the vtable order.
    EXPECT_EQ(methodsOf(QMetaMethod::Slot),
              QStringList({"debug(QString,QString,QString)", "setImage(QImage)",
                           "setYuv(quint8*,quint8*,quint8*,int,int)", "setPcm(const char*,int)", "readMediaInfo()",
                           "getDuration()", "getPosition()", "setPosition(qlonglong)", "getSpeed()", "setSpeed(double)",
                           "stop2()", "play()", "stop()", "pause()", "next()", "snap(QString)", "snap()",
                           "snapFinsh()"})
                  .join('\n')
                  .toStdString());
}

TEST(AbstractVideoThread, PerTypeSettingsIgnoreTypesOutsideZeroToOne) {
    TestVideoThread t;
    // Both valid types get values that differ from the defaults, so a rejected call that wrote
    // into one of them would show below.
    t.setSaveInterval(0, 60);
    t.setSaveInterval(1, 120);
    t.setSavePath(0, "/rec/manual");
    t.setSavePath(1, "/rec/auto");
    t.setSaveAudio(1, false);

    // 2 and -1 are the nearest values outside the range; the distant ones would reach far outside
    // the per-type storage if an index went unchecked.
    for (int type : {2, -1, 5, 1000, -1000}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(t.getSaveInterval(type), -1);
        EXPECT_TRUE(t.getFileName(type).isEmpty());
        EXPECT_FALSE(t.isRecording(type));
        t.setSaveInterval(type, 5);
        t.setSavePath(type, "/elsewhere");
        t.setSaveAudio(type, false);
        t.setFileName(type, "/elsewhere/x.mp4");
        // A refused start must not count as a reference either, which the final count of 0
        // confirms.
        t.recordStart(type);
        EXPECT_FALSE(t.isRecording(type));
    }
    EXPECT_EQ(t.getSaveInterval(0), 60);
    EXPECT_EQ(t.getSaveInterval(1), 120);
    EXPECT_EQ(t.savePathOf(0), "/rec/manual");
    EXPECT_EQ(t.savePathOf(1), "/rec/auto");
    EXPECT_TRUE(t.saveAudioOf(0));
    EXPECT_FALSE(t.saveAudioOf(1));
    EXPECT_TRUE(t.getFileName(0).isEmpty());
    EXPECT_TRUE(t.getFileName(1).isEmpty());
    EXPECT_FALSE(t.isRecording(0));
    EXPECT_FALSE(t.isRecording(1));
    EXPECT_EQ(t.referenceCount(), 0);
}

TEST(AbstractVideoThread, SetFileNameStoresTheNameAndCreatesItsFolder) {
    QTemporaryDir dir;
    TestVideoThread t;
    // None of the folders in this name exists yet, so the whole chain has to be created, not just
    // the last one.
    const QString name = dir.filePath("2024-03-09/live/20240309T101010.mp4");
    t.setFileName(T::AUTO_RECORD, name);
    EXPECT_EQ(t.getFileName(T::AUTO_RECORD), name);
    EXPECT_TRUE(QFileInfo(dir.filePath("2024-03-09/live")).isDir());
    // The name is kept per type: setting the automatic one leaves the manual one empty.
    EXPECT_TRUE(t.getFileName(T::MANUAL_RECORD).isEmpty());
}

TEST(AbstractVideoThread, RecordSwitchesAndPreviewsAddUpToTheReferenceCount) {
    TestVideoThread t;
    // The accessor returns the counter itself, so a preview is added and removed by changing it
    // directly.
    t.previewRef()++;
    t.recordStart(T::MANUAL_RECORD);
    t.recordStart(T::AUTO_RECORD);
    // One preview and two record switches make 3.
    EXPECT_EQ(t.referenceCount(), 3);
    t.recordStart(T::AUTO_RECORD);  // a switch counts once
    EXPECT_EQ(t.referenceCount(), 3);
    t.recordStop(T::MANUAL_RECORD);
    EXPECT_EQ(t.referenceCount(), 2);
    t.previewRef()--;
    t.recordStop(T::AUTO_RECORD);
    EXPECT_EQ(t.referenceCount(), 0);
}

TEST(AbstractVideoThread, PlayOnARunningThreadChangesNoFlag) {
    RunningThread r;
    TestVideoThread& t = r.thread;
    EXPECT_TRUE(t.isRunning());
    t.pause();
    // Raised by hand, because snap would refuse without a preview. If play did its usual start
    // here, it would clear both this flag and the pause.
    t.snapFlag() = true;
    t.play();
    EXPECT_TRUE(t.getIsPause());
    EXPECT_TRUE(t.getIsSnap());
    EXPECT_FALSE(t.stopFlag());
    // next lifts the pause and is accepted because the thread runs.
    t.next();
    EXPECT_FALSE(t.getIsPause());
    // The loop sees the pause flag on its next turns.
    t.pause();
    while (t.pausedTurns == 0) t.waitForTurns(t.turns + 1);
}

TEST(AbstractVideoThread, PlayClearsTheFlagsAndStopEndsTheLoop) {
    TestVideoThread t;
    // Raised beforehand so that the checks after play show a real change and not the defaults.
    t.stopFlag() = true;
    t.pauseFlag() = true;
    t.snapFlag() = true;
    t.play();
    EXPECT_FALSE(t.pauseFlag());
    EXPECT_FALSE(t.snapFlag());
    // stop does nothing on a thread that does not run, so the loop must have turned before it is
    // called.
    t.waitForTurns(1);
    t.pause();
    t.snapFlag() = true;
    t.stop();
    // stop leaves its own flag raised for the loop to see, while pause and snapshot requests are
    // dropped at once.
    EXPECT_TRUE(t.stopFlag());
    EXPECT_FALSE(t.getIsPause());
    EXPECT_FALSE(t.getIsSnap());
    // The flags change at once, but the loop ends on its own thread and has to be awaited before
    // isRunning is checked.
    t.waitForRunEnd();
    EXPECT_FALSE(t.isRunning());
}

TEST(AbstractVideoThread, StopPauseAndNextOnAStoppedThreadChangeNoFlag) {
    TestVideoThread t;
    // Set by hand, because the operations themselves refuse to act on a stopped thread.
    t.pauseFlag() = true;
    t.snapFlag() = true;
    t.stop();
    EXPECT_FALSE(t.stopFlag());
    EXPECT_TRUE(t.getIsPause());
    EXPECT_TRUE(t.getIsSnap());
    t.next();
    EXPECT_TRUE(t.getIsPause());
    // Lowered first, because a pause that wrongly took effect would be invisible while the flag is
    // already up.
    t.pauseFlag() = false;
    t.pause();
    EXPECT_FALSE(t.getIsPause());
}

TEST(AbstractVideoThread, SnapNeedsAPreviewEvenWhileRecording) {
    QTemporaryDir dir;
    RunningThread r;
    TestVideoThread& t = r.thread;
    // Two recordings raise the reference count to 2, yet the snapshot is refused: only a preview
    // counts for it.
    t.recordStart(T::MANUAL_RECORD);
    t.recordStart(T::AUTO_RECORD);
    const QString name = dir.filePath("snap/2024-03-09/live/20240309T101010_0.jpg");
    t.snap(name);
    EXPECT_FALSE(t.getIsSnap());
    EXPECT_TRUE(t.getSnapName().isEmpty());
    // The refusal comes before any folder is made, so a rejected request leaves nothing on disk.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("snap")));

    // The same call with a preview is accepted: the request flag goes up, the name is kept and its
    // folder is created.
    t.previewRef()++;
    t.snap(name);
    EXPECT_TRUE(t.getIsSnap());
    EXPECT_EQ(t.getSnapName(), name);
    EXPECT_TRUE(QFileInfo(dir.filePath("snap/2024-03-09/live")).isDir());
}

TEST(AbstractVideoThread, SnapOnAThreadThatDoesNotRunDoesNothing) {
    TestVideoThread t;
    // With a preview present, the missing run is the only reason left for the refusal.
    t.previewRef()++;
    t.snap("/nowhere/x.jpg");
    EXPECT_FALSE(t.getIsSnap());
    EXPECT_TRUE(t.getSnapName().isEmpty());
}

TEST(AbstractVideoThread, SnapFinshTurnsAPngIntoAJpgAndAnnouncesIt) {
    QTemporaryDir dir;
    TestVideoThread t;
    const QString png = dir.filePath("shot.png");
    writeImage(png, "png");
    t.setSnapName(png);
    t.snapFlag() = true;
    t.setSnapPreview(true);
    QSignalSpy spy(&t, &T::snapImage);
    // Called directly, without a running loop, since the picture file is already there.
    t.snapFinsh();
    const QString jpg = dir.filePath("shot.jpg");
    // The conversion replaces the picture: the PNG is gone and the stored name now points to the
    // JPG.
    EXPECT_FALSE(QFile::exists(png));
    EXPECT_TRUE(QFile::exists(jpg));
    EXPECT_FALSE(QImage(jpg).isNull());
    EXPECT_EQ(t.getSnapName(), jpg);
    EXPECT_FALSE(t.getIsSnap());
    ASSERT_EQ(spy.count(), 1);
    // Receivers get the name of the converted file, not the one the snapshot was requested under.
    EXPECT_EQ(spy.at(0).at(1).toString(), jpg);
    EXPECT_EQ(spy.at(0).at(0).value<QImage>().size(), QSize(32, 16));
}

TEST(AbstractVideoThread, SnapFinshWithoutPreviewClearsTheFlagSilently) {
    QTemporaryDir dir;
    TestVideoThread t;
    const QString jpg = dir.filePath("plain.jpg");
    writeImage(jpg, "jpg");
    // The preview switch is left at its default of false, which is what suppresses the signal. A
    // name already ending in jpg is kept.
    t.setSnapName(jpg);
    t.snapFlag() = true;
    QSignalSpy spy(&t, &T::snapImage);
    t.snapFinsh();
    EXPECT_FALSE(t.getIsSnap());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(QFile::exists(jpg));
    EXPECT_EQ(t.getSnapName(), jpg);
}

TEST(AbstractVideoThread, SnapFinshOfAnUnreadableFileLogsAndKeepsTheRequest) {
    QTemporaryDir dir;
    const QString bogus = dir.filePath("broken.png");
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    // A file that is absent and one whose content is no picture must take the same path.
    for (const QString& name : {dir.filePath("missing.jpg"), bogus}) {
        SCOPED_TRACE(name.toStdString());
        // The capture has to exist before the call that logs; it is limited to the library's own
        // category.
        ScopedLogCapture log({"meltr"});
        TestVideoThread t;
        t.setSnapName(name);
        t.snapFlag() = true;
        t.setSnapPreview(true);
        QSignalSpy spy(&t, &T::snapImage);
        t.snapFinsh();
        // The request stays up after a failure, unlike after a finished snapshot.
        EXPECT_TRUE(t.getIsSnap());
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(log->count(QString("(absvthr) %1 --> is null").arg(name), Logger::Warning), 1);
        const QList<CapturedLine> lines = log->lines();
        // Exactly one line in all, so nothing else was logged besides the warning. The assertion
        // also keeps first() from reading an empty list.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first().category, "meltr");
    }
    // A PNG that cannot be read is left in place; it is removed only when it was converted.
    EXPECT_TRUE(QFile::exists(bogus));
}

TEST(AbstractVideoThread, SetVideoSizeTakesTwoNumbersSplitAtStarOrX) {
    struct Row {
        const char* text;
        int width, height;
    };
    // A text that does not split into exactly two parts is ignored, as with "abc" or "1x2x3". The
    // star goes first: "2*3x4" splits into "2" and "3x4", and the second part is no number, so the
    // height becomes 0. Likewise "1920*" gives 1920 and 0.
    const Row rows[] = {
        {"1280*720", 1280, 720}, {"1280x720", 1280, 720}, {"abc", 640, 360},   {"1x2x3", 640, 360},
        {"2*3x4", 2, 0},     {"axb", 0, 0},           {"1920*", 1920, 0}, {"", 640, 360},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TestVideoThread t;
        // A known size beforehand tells an ignored text, which keeps 640x360, from one that was
        // taken as zeros.
        t.setVideoSize("640x360");
        t.setVideoSize(row.text);
        EXPECT_EQ(t.getVideoWidth(), row.width);
        EXPECT_EQ(t.getVideoHeight(), row.height);
    }
}

TEST(AbstractVideoThread, CheckVideoSizeOnlyCorrectsAKnownSize) {
    TestVideoThread t;
    QSignalSpy spy(&t, &T::receiveSizeChanged);
    // While the size is still 0x0 there is nothing to correct, so no signal is sent and the size
    // stays unknown.
    t.checkVideoSize(1920, 1080);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(t.getVideoWidth(), 0);

    t.setVideoSize("1280x720");
    t.checkVideoSize(1920, 1080);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(t.getVideoWidth(), 1920);
    EXPECT_EQ(t.getVideoHeight(), 1080);
    // An unchanged size and sizes with a zero or negative side are ignored, so the signal count
    // stays at 1.
    t.checkVideoSize(1920, 1080);
    t.checkVideoSize(0, 1080);
    t.checkVideoSize(1920, -4);
    EXPECT_EQ(spy.count(), 1);
    // A change of one side alone is enough for a correction and a signal.
    t.checkVideoSize(1920, 1088);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(t.getVideoHeight(), 1088);
}

TEST(AbstractVideoThread, CheckCameraUrlSplitsNameSizeAndNumber) {
    struct Row {
        const char* url;
        const char* sizeIn;
        const char* name;
        const char* size;
        int number;
    };
    // Without a size part only an incoming "0x0" becomes 640x480; any other text stays, even an
    // empty one. A size part that is no pair of numbers gives 640x480 regardless of the incoming
    // size. A third part replaces the number, with 0 for "x", and a fourth is ignored.
    const Row rows[] = {
        {"cam|1280*720|25", "", "cam", "1280x720", 25},
        {"cam|1280x720|25", "", "cam", "1280x720", 25},
        {"cam", "0x0", "cam", "640x480", 7},
        {"cam", "1920x1080", "cam", "1920x1080", 7},
        {"cam", "", "cam", "", 7},
        {"cam|abc", "1920x1080", "cam", "640x480", 7},
        {"cam|a*b|x", "", "cam", "640x480", 0},
        {"cam|1x2x3|9|4", "", "cam", "640x480", 9},
        {"rtsp://h/s|704*576", "", "rtsp://h/s", "704x576", 7},
        {"|", "", "", "640x480", 7},
        {"", "", "", "", 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        // A value no row expects, so even the empty URL has to overwrite the name.
        QString name = "old";
        QString size = row.sizeIn;
        // 7 in the result means that the number was left untouched.
        int number = 7;
        T::checkCameraUrl(row.url, name, size, number);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(size, row.size);
        EXPECT_EQ(number, row.number);
    }
}

// checkOpen runs on a helper thread; each case waits for it on state with a
// generous deadline and releases a wait that never ends with the stop flag.
// `waiter`, when given, gets the system id of the thread that runs it.
bool checkOpenReturns(TestVideoThread& t, std::atomic<pid_t>* waiter = nullptr) {
    auto done = std::async(std::launch::async, [&t, waiter] {
        // Stored before checkOpen starts, so that another thread can watch this one fall asleep in
        // it.
        if (waiter) *waiter = ostrel::testsupport::systemThreadId();
        t.checkOpen();
    });
    // Noted before the wait is forced to end, so a late return still counts as a failure.
    const bool returned = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!returned) {
        // A future from std::async blocks until its task has ended, so without this a wait that
        // hangs would hang the whole test run.
        t.stopFlag() = true;
        t.wakeLoop();
    }
    done.wait();
    return returned;
}

TEST(AbstractVideoThread, CheckOpenWaitsInStepsForTheOpenFlag) {
    {
        SCOPED_TRACE("never opened");
        TestVideoThread t;
        t.setOpenSleepTime(500);
        const auto start = SteadyClock::now();
        ASSERT_TRUE(checkOpenReturns(t));
        // The bound is one step below the full 500 ms to allow for timer rounding. There is no
        // upper bound, because a busy machine may take longer.
        EXPECT_GE(msSince(start), 400);  // five steps of 100 ms
        EXPECT_FALSE(t.openedFlag());
    }
    {
        // An open wait far longer than any deadline here: returning at all
        // means the flag ended the wait.
        SCOPED_TRACE("opened while waiting");
        TestVideoThread t;
        t.setOpenSleepTime(3600 * 1000);
        std::atomic<pid_t> waiter{0};
        std::thread opener([&t, &waiter] {
            // Opened once checkOpen waits: its thread asleep.
            ostrel::testsupport::waitUntil([&] { return ostrel::testsupport::isAsleep(waiter); }, std::chrono::seconds(30));
            // The flag goes up before the wake, so the woken thread finds it set when it looks
            // again.
            t.openFlag() = true;
            t.wakeLoop();
        });
        const bool returned = checkOpenReturns(t, &waiter);
        // The opener uses local variables of this block, and a std::thread destroyed without a
        // join ends the process.
        opener.join();
        EXPECT_TRUE(returned);
        EXPECT_TRUE(t.openedFlag());
    }
    {
        SCOPED_TRACE("stopped");
        TestVideoThread t;
        t.setOpenSleepTime(3600 * 1000);
        t.stopFlag() = true;
        // Raised beforehand to show that a stopped wait writes false instead of leaving the old
        // value.
        t.openedFlag() = true;
        EXPECT_TRUE(checkOpenReturns(t));
        EXPECT_FALSE(t.openedFlag());
    }
    {
        SCOPED_TRACE("negative sleep time");
        TestVideoThread t;
        // A negative time must count as no wait at all, not as one without an end.
        t.setOpenSleepTime(-1000);
        EXPECT_TRUE(checkOpenReturns(t));
    }
}

TEST(AbstractVideoThread, CheckPathResolvesOnlyALeadingDotSlash) {
    // The process id keeps test runs in parallel from sharing a folder beside the application.
    const QString stem = QString("meltra_checkpath_%1").arg(QCoreApplication::applicationPid());
    const QString appFolder = QUIHelper::appPath() + "/" + stem;
    TestVideoThread t;
    // The last part is taken as a file name, so folders are created only up to "live".
    t.checkPath("./" + stem + "/video/2024-01-01/live/x.mp4");
    EXPECT_TRUE(QFileInfo(appFolder + "/video/2024-01-01/live").isDir());
    // Removed here, so that finding the folder again after the second call would prove a wrong
    // resolution.
    QDir(appFolder).removeRecursively();

    // A bare relative name stays relative to the working folder.
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process, so it is put back at the end, before the
    // temporary folder is deleted.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    t.checkPath(stem + "/video/x.mp4");
    EXPECT_TRUE(QFileInfo(work.filePath(stem + "/video")).isDir());
    EXPECT_FALSE(QFileInfo::exists(appFolder));
    QDir::setCurrent(previous);
}

// A stand-in for the widget class that stop2 looks for among the ancestors.
class VideoWidget : public QObject {
    Q_OBJECT

public:
    int stops = 0;

public slots:
    // A slot, so that code which does not know this type can call it by name through the
    // meta-object.
    void stop() { ++stops; }
};

TEST(AbstractVideoThread, Stop2ReopensOnlyAnOpenRunningSourceWithAReadTimeout) {
    struct Row {
        const char* name;
        int readTimeout;
        bool open;
        bool running;
        bool openAfter;
    };
    // Each row after the first takes away one condition. The open flag is what stop2 lowers to
    // have the source opened again, so it stays up where a condition fails; the row that starts
    // with it down simply stays down.
    const Row rows[] = {
        {"reopens", 500, true, true, false},
        {"no read time-out", 0, true, true, true},
        {"not open", 500, false, true, false},
        {"not running", 500, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two plain ancestors and no widget among them: stop2 must cope with a search that finds
        // nothing.
        QObject grandParent;
        QObject parent(&grandParent);
        auto* t = new TestVideoThread(&parent);
        t->setReadTimeout(row.readTimeout);
        if (row.running) {
            t->play();
            t->waitForTurns(1);
        }
        t->openFlag() = row.open;
        t->stop2();
        EXPECT_EQ(t->getIsOk(), row.openAfter);
        t->stop();
        // The parent deletes the thread at the end of the turn, so its loop has to be over by
        // then.
        t->waitForRunEnd();
    }
}

TEST(AbstractVideoThread, Stop2StopsTheNearestVideoWidgetAncestor) {
    VideoWidget widget;
    // The object in between makes the search go beyond the direct parent.
    QObject middle(&widget);
    auto* t = new TestVideoThread(&middle);
    // The thread neither runs nor has a read time-out here, so the call goes to the widget.
    t->stop2();
    EXPECT_EQ(widget.stops, 1);
    // With a running, open source the thread reopens instead.
    t->setReadTimeout(500);
    t->play();
    t->waitForTurns(1);
    t->openFlag() = true;
    t->stop2();
    // Still 1: reopening and stopping the widget exclude each other.
    EXPECT_EQ(widget.stops, 1);
    t->stop();
    t->waitForRunEnd();
}

TEST(AbstractVideoThread, FrameAndSoundSlotsEmitAndStampTheLastDataTime) {
    TestVideoThread t;
    const QDateTime before = t.lastDataTime();
    // The time stamps have millisecond resolution and the comparison below is strict, so some time
    // has to pass first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

    QSignalSpy images(&t, &T::receiveImage);
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    t.setImage(image);
    ASSERT_EQ(images.count(), 1);
    EXPECT_EQ(images.at(0).at(0).value<QImage>(), image);
    EXPECT_EQ(images.at(0).at(1).toInt(), 0);
    EXPECT_GT(t.lastDataTime(), before);

    QSignalSpy audio(&t, &T::receiveAudio);
    char pcm[6] = {1, 2, 3, 4, 5, 6};
    t.setPcm(pcm, 4);
    pcm[0] = 9;  // the signal carries a copy
    // Null data and a negative length still send the signal, each with an empty array, so three
    // calls give three signals.
    t.setPcm(nullptr, 5);
    t.setPcm(pcm, -1);
    ASSERT_EQ(audio.count(), 3);
    EXPECT_EQ(audio.at(0).at(0).toByteArray(), QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_TRUE(audio.at(1).at(0).toByteArray().isEmpty());
    EXPECT_TRUE(audio.at(2).at(0).toByteArray().isEmpty());

    using Planar = void (T::*)(int, int, quint8*, quint8*, quint8*, uint, uint, uint);
    // receiveFrame has four overloads, so the cast is needed to pick the one with three planes.
    QSignalSpy frames(&t, static_cast<Planar>(&T::receiveFrame));
    // A 4x2 picture has 8 luma bytes and 2 bytes for each chroma plane. The contents stay unset,
    // because only the addresses are compared: the planes are passed on without a copy.
    quint8 y[8], u[2], v[2];
    t.setYuv(y, u, v, 4, 2);
    ASSERT_EQ(frames.count(), 1);
    const QList<QVariant>& f = frames.at(0);
    EXPECT_EQ(f.at(0).toInt(), 4);
    EXPECT_EQ(f.at(1).toInt(), 2);
    EXPECT_EQ(f.at(2).value<quint8*>(), y);
    EXPECT_EQ(f.at(3).value<quint8*>(), u);
    EXPECT_EQ(f.at(4).value<quint8*>(), v);
    // The slot gets no strides and derives them from the width: 4 for luma and half of it, 2, for
    // each chroma plane.
    EXPECT_EQ(f.at(5).toUInt(), 4u);
    EXPECT_EQ(f.at(6).toUInt(), 2u);
    EXPECT_EQ(f.at(7).toUInt(), 2u);

    QSignalSpy positions(&t, &T::receivePosition);
    // Setting the position both stores it and announces it.
    t.setPosition(1234);
    EXPECT_EQ(t.getPosition(), 1234);
    ASSERT_EQ(positions.count(), 1);
    EXPECT_EQ(positions.at(0).at(0).toLongLong(), 1234);
}

TEST(AbstractVideoThread, AResizeOfAWatchedObjectCallsSetGeometry) {
    TestVideoThread t;
    QObject watched;
    // The thread object serves as the event filter, so it sees the events of an object it does not
    // own.
    watched.installEventFilter(&t);
    QResizeEvent resize(QSize(10, 10), QSize(5, 5));
    // sendEvent delivers before it returns, so the counter can be checked without an event loop.
    QCoreApplication::sendEvent(&watched, &resize);
    EXPECT_EQ(t.geometryCalls, 1);
    // Another event type must pass through without touching the geometry.
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(&watched, &other);
    EXPECT_EQ(t.geometryCalls, 1);
}

}  // namespace

#include "abstractvideothread_test.moc"
