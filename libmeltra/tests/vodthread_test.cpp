// The device playback thread over the scripted device: the connection check
// and its polls, a device lost before the start, the start's results and
// signals, the start record, pause, resume, seek and speed, read time-outs
// and errors, position reports from decoded pictures, the end of the
// recording with the recordings it closes, and destroying a running thread.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <mutex>

#include <tarvlog/captureappender.h>

#include "cameras/camerarun.h"
#include "core_video/pvprotodecodethread.h"
#include "core_vod/vodthread.h"
#include "fake_media/mp4_check.h"
#include "support/recordings.h"
#include "support/scopedclock.h"
#include "support/testapplication.h"
#include "support/vodrig.h"

namespace {

using meltra_test::HookedLive;
using meltra_test::LiveFrame;
using meltra_test::VodRig;
using Queue = ScriptedDevice::Queue;
using Slot = ScriptedDevice::Slot;

// The fields are begin, end and seek, in that order: midnight to 18:30 with play from 09:15. All
// three differ, so a mix-up of two of them shows when the start test reads them back from the
// device's record.
const VodStartPara kStart{QDateTime(QDate(2024, 3, 9), QTime(0, 0)), QDateTime(QDate(2024, 3, 9), QTime(18, 30)),
                          QDateTime(QDate(2024, 3, 9), QTime(9, 15))};

using meltra_test::vodPictures;

// What the thread emits, counted on the emitting thread.
struct PlaySignals {
    // The direct connections run the lambdas on the thread that emits, so the counts grow although
    // the test turns no event loop. They capture this, so the object has to stay where it is and
    // the playback has to be over before it goes; the tests declare it after the thread and wait
    // for the end or call stop first.
    template <class Thread>
    explicit PlaySignals(Thread& thread) {
        const auto direct = Qt::DirectConnection;
        QObject::connect(&thread, &AbstractVideoThread::sig_connExceedMax, &thread, [this] { ++exceedMax; }, direct);
        QObject::connect(&thread, &AbstractVideoThread::sig_otherError, &thread, [this] { ++otherErrors; }, direct);
        QObject::connect(&thread, &AbstractVideoThread::receivePlayStart, &thread, [this](int) { ++starts; }, direct);
        QObject::connect(&thread, &AbstractVideoThread::receivePlayFinsh, &thread, [this](QObject*) { ++finishes; },
                         direct);
        QObject::connect(&thread, &AbstractVideoThread::receivePosition, &thread,
                         [this](qlonglong p) {
                             // Positions arrive on an emitting thread while the test may read
                             // them. The counters are atomic, but a growing vector needs the lock.
                             std::lock_guard<std::mutex> lock(mutex);
                             positions.push_back(p);
                         },
                         direct);
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<qlonglong> seenPositions() {
        std::lock_guard<std::mutex> lock(mutex);
        return positions;
    }
    std::atomic<int> exceedMax{0}, otherErrors{0}, starts{0}, finishes{0};
    std::mutex mutex;
    std::vector<qlonglong> positions;
};

using Vod = HookedLive<VodThread>;

// Has to run before play. The default read time-out of 30 s keeps an empty queue from producing
// time-outs in tests that are not about them; the control test passes 20 ms to get them quickly.
void setUp(VodThread& thread, const VodRig& rig, int readTimeout = 30000) {
    thread.bindDevice(rig.facade);
    thread.setStreamChannel(0, 0);
    thread.setReadTimeout(readTimeout);
    thread.setVodStartPara(kStart);
}

// Keeps the order in which the device recorded the calls, so back() is the latest call of that
// slot.
std::vector<ScriptedDevice::Call> callsOf(const ScriptedDevice& device, Slot slot) {
    std::vector<ScriptedDevice::Call> out;
    for (const auto& c : device.calls())
        if (c.slot == slot) out.push_back(c);
    return out;
}

TEST(VodThreadOpen, ADeviceNotConnectedIsWaitedForTheConnectTimeOutAndNeverStarted) {
    struct Row {
        int connectTimeout;
        int polls;
    };
    // One look at the start and one at the end of the wait; none without a whole step.
    for (const Row& row : {Row{300, 2}, Row{250, 2}, Row{99, 0}}) {
        SCOPED_TRACE(row.connectTimeout);
        // The false leaves the device unconnected, so the thread's connection check has something
        // to wait for.
        VodRig rig(false);
        ScopedLogCapture log({"meltr"});
        Vod thread;
        setUp(thread, rig);
        thread.setConnectTimeout(row.connectTimeout);
        PlaySignals seen(thread);
        thread.play();
        // The 60 s are only an upper limit for a thread that hangs; the wait returns once the
        // thread has ended.
        ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(60)));
        EXPECT_EQ(thread.polls, row.polls);
        EXPECT_EQ(rig.device->count(Slot::VodStart), 0);
        EXPECT_EQ(thread.reads, 0);
        EXPECT_EQ(seen.starts, 0);
        // A playback that never started still reports its finish once, while the start signal
        // stays out.
        EXPECT_EQ(seen.finishes, 1);
        EXPECT_EQ(log->count("connect status 0", Logger::Info), 1);
        EXPECT_EQ(log->count("(dkvodthr)  --> exit vod thread", Logger::Info), 1);
    }
}

// Connected for the check, gone before the start.
class LostBeforeStart : public VodThread {
public:
    using VodThread::VodThread;
    // Has to be set before play, because checkConnect uses it without a null check.
    ScriptedDevice* lose = nullptr;
    // The real check runs first and its answer is kept; only then does the device lose its
    // connection. The caller thus sees true for a device that is already gone. The other way
    // round, the check itself would fail and this would repeat the test above.
    bool checkConnect() override {
        const bool ok = VodThread::checkConnect();
        lose->setConnectStatus(Connecting);
        return ok;
    }
};

TEST(VodThreadOpen, ADeviceLostAfterTheCheckIsNotStartedAndFourReadErrorsEndIt) {
    VodRig rig;
    ScopedLogCapture log({"meltr"});
    HookedLive<LostBeforeStart> thread;
    thread.lose = rig.device.data();
    setUp(thread, rig);
    PlaySignals seen(thread);
    thread.play();
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(60)));
    EXPECT_EQ(rig.device->count(Slot::VodStart), 0);
    EXPECT_EQ(seen.starts, 1);  // the open itself succeeded
    // Each failed read leaves two log lines, one from the read and one from the loop around it, so
    // both counts below equal the four reads. The fourth error ends the thread.
    EXPECT_EQ(thread.reads, 4);
    EXPECT_EQ(log->count("(dkvodthr)  --> vod read frame err 4", Logger::Error), 4);
    EXPECT_EQ(log->count("(dkvodthr)  --> read frame err 2", Logger::Error), 4);
    EXPECT_EQ(seen.finishes, 1);
    // Only the stop before the open, while still connected; not connected
    // at the close, nothing more reaches the device.
    const auto stops = callsOf(*rig.device, Slot::VodStop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].handle, 0u);
}

TEST(VodThreadOpen, StartResultsAndTheirSignals) {
    struct Row {
        const char* name;
        WyvRetError answer;
        bool plays;
        int exceedMax;
        int otherErrors;
        unsigned handle;  // passed with the stop at the end
    };
    // Only a start answered with Success yields a handle, 1 for the first one. AlreadyDone plays
    // as well but brings no new handle, so its stop at the end carries 0, as the refused rows do.
    const std::vector<Row> rows = {
        {"started", Success, true, 0, 0, 1},
        {"already started counts as started", AlreadyDone, true, 0, 0, 0},
        {"stream limit", ConnLimitReached, false, 1, 0, 0},
        {"another refusal", DeviceError, false, 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VodRig rig;
        // Scripted answers are used up in order, one per call; one is enough because each row
        // starts once.
        rig.device->script(Slot::VodStart, {row.answer});
        // The recording's end waits in the queue.
        rig.device->pushVodEnd(Queue::Playback, 0);
        ScopedLogCapture log({"meltr"});
        Vod thread;
        setUp(thread, rig);
        PlaySignals seen(thread);
        thread.play();
        ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(60)));
        const auto starts = callsOf(*rig.device, Slot::VodStart);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].start.begin, kStart.begin);
        EXPECT_EQ(starts[0].start.end, kStart.end);
        EXPECT_EQ(starts[0].start.seek, kStart.seek);
        EXPECT_EQ(thread.getHandle(), row.handle);
        EXPECT_EQ(seen.exceedMax, row.exceedMax);
        EXPECT_EQ(seen.otherErrors, row.otherErrors);
        EXPECT_EQ(seen.starts, row.plays ? 1 : 0);
        EXPECT_EQ(seen.finishes, 1);
        // The single read of a playing row fetches the end packet. A refused start leaves the
        // queue unread.
        EXPECT_EQ(thread.reads, row.plays ? 1 : 0);
        EXPECT_EQ(log->count("(dkvodthr)  --> end of file 0", Logger::Info), row.plays ? 1 : 0);
        EXPECT_EQ(log->count(QStringLiteral("(dkvodthr) vod start err %1").arg(row.answer), Logger::Warning),
                  row.plays ? 0 : 1);
        // The close stops the playback of the handle (one stop also comes
        // before the start, while no handle is known yet).
        const auto stops = callsOf(*rig.device, Slot::VodStop);
        ASSERT_FALSE(stops.empty());
        EXPECT_EQ(stops.back().handle, row.handle);
    }
}

TEST(VodThreadControl, PauseResumeSeekAndSpeedReachTheDeviceWithTheHandle) {
    VodRig rig;
    rig.device->script(Slot::VodPause, {Success, DeviceError});
    rig.device->script(Slot::VodSetSpeed, {Success, Success, DeviceError});
    ScopedLogCapture log({"meltr"});
    Vod thread;
    // Nothing is queued in this test, so with 20 ms each read soon comes back as a time-out.
    setUp(thread, rig, 20);
    // Before the thread runs nothing reaches the device.
    thread.pause();
    thread.next();
    EXPECT_EQ(rig.device->calls().size(), 0u);
    EXPECT_FALSE(thread.getIsPause());

    thread.play();
    // The third read may still be under way when this wait ends, so only two time-out lines are
    // certain below.
    ASSERT_TRUE(meltra_test::waitFor([&] { return thread.reads >= 3; }));
    // Time-outs only set the flag; nothing is asked for again.
    EXPECT_TRUE(thread.isReadTimeout());
    EXPECT_GE(log->count("(dkvodthr)  --> vod read frame timeout(20 ms) ", Logger::Info), 2);
    EXPECT_EQ(thread.requestIFrame(), 0);

    thread.pause();
    EXPECT_TRUE(thread.getIsPause());
    thread.pause();  // refused: logged
    // next is the call that resumes: it clears the pause flag and shows up at the device as
    // VodResume.
    thread.next();
    EXPECT_FALSE(thread.getIsPause());
    const QDateTime to(QDate(2024, 3, 9), QTime(11, 0, 5));
    thread.seekFile(to);
    thread.setSpeed(0.5);
    thread.setSpeed(2.0);
    thread.setSpeed(4.9);
    EXPECT_FALSE(thread.ended());
    thread.stop();
    EXPECT_TRUE(thread.ended());

    std::vector<ScriptedDevice::Call> control;
    for (const auto& c : rig.device->calls())
        if (c.slot != Slot::VodStart && c.slot != Slot::VodStop) control.push_back(c);
    // Two pauses, one resume, one seek and three speeds. Refused calls count too, since they did
    // reach the device; the two calls made before play are not among them.
    ASSERT_EQ(control.size(), 7u);
    for (const auto& c : control) EXPECT_EQ(c.handle, 1u);
    EXPECT_EQ(control[0].slot, Slot::VodPause);
    EXPECT_EQ(control[2].slot, Slot::VodResume);
    EXPECT_EQ(control[3].slot, Slot::VodSeek);
    EXPECT_EQ(control[3].time, to);
    EXPECT_EQ(control[4].speed, 0);  // the fraction is dropped
    EXPECT_EQ(control[5].speed, 2);
    // 4.9 becomes 4 and not 5: the speed is cut to a whole number, not rounded.
    EXPECT_EQ(control[6].speed, 4);
    // One error line per refused call: the second pause here and the third speed below, both
    // scripted as DeviceError. The calls answered with Success log none.
    EXPECT_EQ(log->count("(dkvodthr) vod pause err 11", Logger::Error), 1);
    EXPECT_EQ(log->count("(dkvodthr) vod set speed err 11", Logger::Error), 1);
    EXPECT_EQ(rig.device->count(Slot::RequestVideoIFrame), 0);
    EXPECT_EQ(callsOf(*rig.device, Slot::VodStop).back().handle, 1u);
}

TEST(VodThreadPosition, ForwardAtMostOnceASecondAndAtOnceAfterABackwardSeek) {
    VodRig rig;
    Vod thread;
    setUp(thread, rig);
    thread.previewRef() = 1;
    PlaySignals seen(thread);
    // 50 pictures from 10 s on, then a seek back: 25 from 5 s on.
    std::vector<LiveFrame> frames = vodPictures(75, 10000);
    // The last 25 stamps run from 5000 to 5960 in steps of 40 ms, so they hold one backward jump
    // and then less than a second of play.
    for (size_t i = 50; i < 75; ++i) frames[i].timestamp = 5000 + 40 * static_cast<int64_t>(i - 50);
    meltra_test::pushVodFrames(*rig.device, Queue::Playback, frames);
    std::atomic<int> decoded{0};
    // Connected before play so that no decoded picture escapes the count, and directly so that it
    // is counted on the emitting thread.
    QObject::connect(thread.m_decodeThr, &PvProtoDecodeThread::sig_decodeVideoOK, &thread,
                     [&decoded](yuv_frame_s*, rgb_frame_s*, bool) { ++decoded; }, Qt::DirectConnection);
    thread.play();
    ASSERT_TRUE(meltra_test::waitFor([&] { return decoded == 75; }));
    thread.stop();
    // A forward report needs more than 1000 ms since the last one. After 10000, picture 25 at
    // 11000 is exactly 1000 ms on and is passed over; picture 26 at 11040 is reported. The rest up
    // to 11960 are too close. The jump to 5000 is reported at once, and 5960 is again too close to
    // it.
    const std::vector<qlonglong> expected = {10000, 11040, 5000};
    EXPECT_EQ(seen.seenPositions(), expected);
}

TEST(VodThreadEnd, TheEndPacketClosesAndNamesTheRunningRecording) {
    VodRig rig;
    // The fixed clock supplies both stamps of the file name, which is why start and end read
    // 20240309T120000. The picture stamps, which begin at 10000, play no part in it.
    meltra_test::ScopedClock clock(QDateTime(QDate(2024, 3, 9), QTime(12, 0)));
    meltra_test::RecordFolder folder;
    VodSdp sdp = meltra_test::vodSdpOf(WyvCodecH264, 160, 120);
    ASSERT_EQ(rig.device->setVodSdp(0, sdp), Success);
    meltra_test::pushVodFrames(*rig.device, Queue::Playback, vodPictures(50, 10000));
    rig.device->pushVodEnd(Queue::Playback, 0);
    ScopedLogCapture log({"meltr"});
    Vod thread;
    setUp(thread, rig);
    thread.setSavePath(0, folder.file("rec"));
    // Asked for before play, so that the recording takes in the first picture and all 50 end up in
    // the file.
    thread.recordStart(0);
    thread.play();
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(60)));
    EXPECT_EQ(log->count("(dkvodthr)  --> end of file 0", Logger::Info), 1);
    const QStringList files = meltra_test::mp4FilesUnder(folder.file(QString()));
    ASSERT_EQ(files, QStringList{folder.file("rec/2024-03-09/tfcard_vod/20240309T120000_20240309T120000_0.mp4")});
    const fake_media::Mp4Report m = fake_media::checkMp4(files[0].toStdString(), true);
    ASSERT_TRUE(m.opened && m.video()) << m.error;
    EXPECT_EQ(m.video()->packets, 50);
    EXPECT_EQ(m.video()->decodedPictures, 50);
}

TEST(VodThreadCodec, TheRecordingParametersComeFromThePlaybackDescription) {
    VodRig rig;
    VodSdp sdp = meltra_test::vodSdpOf(WyvCodecH265, 640, 360, WyvCodecG711U, 9);
    ASSERT_EQ(rig.device->setVodSdp(0, sdp), Success);
    ScopedLogCapture log({"meltr"});
    VodThread thread;
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    uint32_t tag = 0;
    // No device is bound yet: the call logs this and returns -1.
    EXPECT_EQ(thread.getLatestRecordCodec(video, audio, tag), -1);
    EXPECT_EQ(log->count("(dkvodthr) dev is null", Logger::Error), 1);
    setUp(thread, rig);
    ASSERT_EQ(thread.getLatestRecordCodec(video, audio, tag), 0);
    EXPECT_EQ(video.codec, WyvCodecH265);
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(audio.codec, WyvCodecG711U);
    EXPECT_EQ(tag, 9u);  // the file id: a new file splits the recording
    thread.setStreamChannel(1, 0);  // no such playback channel
    EXPECT_EQ(thread.getLatestRecordCodec(video, audio, tag), -1);
    EXPECT_EQ(log->count("(dkvodthr) get codec err 1", Logger::Error), 1);
}

TEST(VodThreadEnd, DestroyingARunningThreadStopsItFirst) {
    VodRig rig;
    auto thread = std::make_unique<VodThread>();
    setUp(*thread, rig);
    thread->play();
    // Waits until the device has seen the start, so the destructor meets a running playback and
    // not a thread still on its way there.
    ASSERT_TRUE(rig.device->waitForCalls(Slot::VodStart, 1));
    thread.reset();  // blocked in a read; Qt would abort on a running thread
    // Handle 1 belongs to the started playback, so the destructor went through the regular close.
    // The stop sent before the start carries 0.
    EXPECT_EQ(callsOf(*rig.device, Slot::VodStop).back().handle, 1u);
}

}  // namespace
