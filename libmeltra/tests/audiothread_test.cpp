// AudioThread and DevAudioThread on their own thread: the player made there
// and removed as it ends, queued playing into a stand-in output, a started
// thread destroyed without stop, and talk over the scripted device (blocks
// encoded and sent, busy and refused answers, failing sends, stop).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSharedPointer>
#include <QThread>

#include <tarvlog/captureappender.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core_audio/audioplayer.h"
#include "core_audio/devaudiothread.h"
#include "core_facade/wyvnetdevice.h"
#include "core_codec/ffmpeg_codec.h"
#include "core_codec/mediacodec.h"
#include "scripted_device/scripteddevice.h"
#include "support/fakeaudioseam.h"
#include "support/testapplication.h"

namespace {

using meltra_test::FakeAudioSeam;
using meltra_test::PcmFeed;
using Slot = ScriptedDevice::Slot;

// Runs `work` on the audio thread and returns once it ran there, so every
// queued call made before has been handled.
template <typename F>
void onAudioThread(AudioThread& thread, F work) {
    // The call is posted to the thread the AudioThread object lives in and handled in posting
    // order, behind earlier queued calls. It needs a started thread, or nothing takes the call and
    // this blocks for good; calling it from the audio thread itself would deadlock. Because the
    // caller waits, `work` may capture the test's locals by reference.
    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, work, Qt::BlockingQueuedConnection));
}

// Serial numbers of the talk signals, emitted on the audio thread.
class TalkSignals {
public:
    // Direct connections run the lambdas on the emitting thread, so a signal is recorded before
    // the emitting slot goes on, with no event loop needed on the test's side. The lambdas hold
    // `this`, so the recorder has to outlast the emitting; the tests using it call stop() before
    // their locals go.
    explicit TalkSignals(AudioThread& thread) {
        QObject::connect(&thread, &AudioThread::sig_startTalkDeviceBusy, &thread, [this](QString sn) { add(busy_, sn); },
                         Qt::DirectConnection);
        QObject::connect(&thread, &AudioThread::sig_startTalkError, &thread, [this](QString sn) { add(error_, sn); },
                         Qt::DirectConnection);
    }
    QStringList busy() const { return get(busy_); }
    QStringList error() const { return get(error_); }

private:
    void add(QStringList& list, const QString& sn) {
        std::lock_guard<std::mutex> lock(mutex_);
        list << sn;
    }
    // The list is passed by reference and copied while the lock is held, so the test thread gets a
    // snapshot that later signals cannot change.
    QStringList get(const QStringList& list) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return list;
    }
    mutable std::mutex mutex_;
    QStringList busy_, error_;
};

// A 440 Hz tone at 8000 Hz, 16-bit mono, in blocks of 640 bytes.
QByteArray toneBlock(int index) {
    std::vector<int16_t> samples(320);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Time counts from the start of the tone, not of the block, so consecutive blocks join
        // without a jump. Block 1 starts at sample 320, 0.04 s or 17.6 cycles in, and so differs
        // from block 0; swapped or repeated blocks would show in a comparison.
        const double t = double(index * 320 + int(i)) / 8000.0;
        samples[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * t));
    }
    return QByteArray(reinterpret_cast<const char*>(samples.data()), 640);
}

QByteArray alawOf(const QByteArray& pcm) {
    // A fresh encoder for each block is a fair reference, as G.711 codes every sample on its own
    // with no state carried over. Each 16-bit sample becomes one byte, so 640 bytes give 320.
    MediaCodec codec;
    unsigned int blockSize = 0;
    EXPECT_TRUE(codec.createAudioEncoder({FFMPEG_CODEC_G711A, 8000, 16, 1}, &blockSize));
    audio_frame_s encoded{};
    EXPECT_TRUE(codec.encodeAudioFrame(reinterpret_cast<const uint8_t*>(pcm.constData()), pcm.size(), 0, &encoded));
    // Copied before the encoder is destroyed, so the result does not depend on the frame's buffer.
    QByteArray out(reinterpret_cast<const char*>(encoded.data), int(encoded.size));
    codec.destroyAudioEncoder();
    return out;
}

struct TalkRig {
    // `device` is built from `scripted`, so the members must keep their order of declaration.
    // Tests steer and inspect the first, while the thread under test is bound to the second.
    TalkRig() : scripted(new ScriptedDevice(1, 1)), device(new WyvNetDevice(scripted)) {
        // The record is read, changed and written back so that its other fields keep their values.
        // The serial number set here is what the refusal signals must carry.
        WyvDevSrchUserData record = scripted->getUserData();
        qstrncpy(record.serialNo, "SN-TALK-7", sizeof record.serialNo);
        scripted->setUserData(record);
        // Talk calls succeed by default; tests of refusals and failures override single slots
        // afterwards.
        for (Slot s : {Slot::StartTalk, Slot::StopTalk, Slot::SendTalkData}) scripted->setDefault(s, Success);
    }
    QSharedPointer<ScriptedDevice> scripted;
    QSharedPointer<WyvNetDevice> device;
};

TEST(AudioThread, MakesPlayerOnItsThreadAndPlaysQueuedBlocks) {
    FakeAudioSeam seam;
    AudioThread thread;
    EXPECT_EQ(thread.player(), nullptr);
    EXPECT_EQ(thread.getVolume(), 0) << "no player yet";
    thread.start();
    // A QPointer turns null when its object is deleted, which lets the test see the player's end
    // without touching a dangling pointer.
    QPointer<AudioPlayer> player;
    onAudioThread(thread, [&] {
        player = thread.player();
        EXPECT_EQ(QThread::currentThread(), thread.audioThread());
        ASSERT_NE(thread.player(), nullptr);
        EXPECT_EQ(thread.player()->thread(), thread.audioThread());
        // 320 samples of 2 bytes each. Capture and encoder have to agree on this size for one
        // captured block to make one encoded block.
        EXPECT_EQ(thread.player()->getReadSize(), 640) << "the A-law encoder's block";
    });
    // Methods are looked up by name and argument types at run time, and the call returns false if
    // there is no match, so each invoke is asserted. Queued calls run in posting order: the output
    // is open before play is handled.
    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "openAudioOutput", Qt::QueuedConnection, Q_ARG(int, 8000),
                                          Q_ARG(int, 1), Q_ARG(int, 16)));
    const QByteArray pcm = toneBlock(0);
    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "play", Qt::QueuedConnection, Q_ARG(QByteArray, pcm)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "receiveVolume", Qt::QueuedConnection, Q_ARG(int, 40)));
    // Also the barrier for the check that follows: once this returns, the queued play has been
    // handled.
    onAudioThread(thread, [&] { EXPECT_EQ(thread.getVolume(), 40); });
    EXPECT_EQ(seam.lastOutputBytes(), pcm);

    // stop() has to return after the thread has ended, since the player is checked right away with
    // no further waiting.
    thread.stop();
    EXPECT_TRUE(player.isNull()) << "removed as the thread ended";
    EXPECT_EQ(thread.player(), nullptr);
}

TEST(AudioThread, DestroyingAStartedThreadWithoutStopDoesNotAbort) {
    FakeAudioSeam seam;
    TalkRig rig;
    auto* plain = new AudioThread;
    auto* dev = new DevAudioThread;
    ASSERT_EQ(dev->bindDevice(rig.device), 0);
    // The cast gives both list elements the same pointer type. Each object is then deleted through
    // the base pointer, so the derived thread's shutdown is covered as well.
    for (AudioThread* thread : {plain, static_cast<AudioThread*>(dev)}) {
        thread->start();
        QPointer<AudioPlayer> player;
        onAudioThread(*thread, [&] { player = thread->player(); });
        ASSERT_FALSE(player.isNull());
        // Not waited for: the destructor may find this call handled or still pending, and must
        // cope with both.
        ASSERT_TRUE(QMetaObject::invokeMethod(thread, "openAudioOutput", Qt::QueuedConnection, Q_ARG(int, 8000),
                                              Q_ARG(int, 1), Q_ARG(int, 16)));
        delete thread;
        EXPECT_TRUE(player.isNull()) << "removed on its own thread as it ended";
    }
}

TEST(DevAudioThread, BindingNullIsRefused) {
    ScopedLogCapture log({"meltr"});
    DevAudioThread thread;
    // -1 stands for refusal, whereas binding a real device returns 0 in the other tests.
    EXPECT_EQ(thread.bindDevice(QSharedPointer<WyvNetDevice>()), -1);
    EXPECT_TRUE(log->contains("(dvadthr)audio thr dev is null") || log->contains("audio thr dev is null"));
}

TEST(DevAudioThread, AcceptedTalkSendsOneEncodedBlockPerCapturedBlockUntilStopped) {
    FakeAudioSeam seam;
    TalkRig rig;
    DevAudioThread thread;
    TalkSignals talk(thread);
    ASSERT_EQ(thread.bindDevice(rig.device), 0);
    thread.start();
    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "startTalk", Qt::QueuedConnection));
    // The capture is opened on the audio thread, so the test has to wait for it before feeding.
    PcmFeed* feed = seam.waitForInput(1);
    ASSERT_NE(feed, nullptr) << "accepted talk opens the capture";
    std::vector<QByteArray> blocks;
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(toneBlock(i));
        feed->feed(blocks.back());
    }
    // Sending happens on the audio thread, so the sent blocks are read after the third call has
    // arrived.
    ASSERT_TRUE(rig.scripted->waitForCalls(Slot::SendTalkData, 3));
    const std::vector<QByteArray> sent = rig.scripted->talkData();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].size(), 320);
        EXPECT_EQ(sent[i], alawOf(blocks[i]));
    }
    EXPECT_TRUE(talk.busy().isEmpty());
    EXPECT_TRUE(talk.error().isEmpty());

    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "stopTalk", Qt::QueuedConnection));
    ASSERT_TRUE(rig.scripted->waitForCalls(Slot::StopTalk, 1));
    // The device's StopTalk call alone does not show that the whole slot has finished. This runs
    // behind it, when the capture must be closed.
    onAudioThread(thread, [&] { EXPECT_EQ(thread.player()->getAudioInput(), nullptr); });
    feed->feed(toneBlock(3));
    // Empty work as a barrier: anything the late block had queued on the audio thread is handled
    // before the sends are counted.
    onAudioThread(thread, [] {});
    EXPECT_EQ(rig.scripted->count(Slot::SendTalkData), 3) << "a closed capture sends nothing";
    thread.stop();
}

TEST(DevAudioThread, RefusedTalkSignalsTheSerialNumberAndOpensNoCapture) {
    struct Row {
        WyvRetError answer;
        bool busy;
    };
    // A busy answer has a signal of its own; the other two refusals share the error signal. Each
    // row expects the serial number in one list and nothing in the other.
    for (const Row& row : {Row{DeviceBusy, true}, Row{NotConnected, false}, Row{Failed, false}}) {
        SCOPED_TRACE(int(row.answer));
        // A new seam and rig for each row, so the counts below start from zero.
        FakeAudioSeam seam;
        TalkRig rig;
        rig.scripted->script(Slot::StartTalk, {row.answer});
        DevAudioThread thread;
        TalkSignals talk(thread);
        ASSERT_EQ(thread.bindDevice(rig.device), 0);
        thread.start();
        ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "startTalk", Qt::QueuedConnection));
        // Once this returns, startTalk has run to its end, so an empty list or a count of zero is
        // final and not just early.
        onAudioThread(thread, [] {});
        EXPECT_EQ(rig.scripted->count(Slot::StartTalk), 1);
        EXPECT_EQ(talk.busy(), row.busy ? QStringList{"SN-TALK-7"} : QStringList{});
        EXPECT_EQ(talk.error(), row.busy ? QStringList{} : QStringList{"SN-TALK-7"});
        EXPECT_EQ(seam.inputCount(), 0);
        thread.stop();
    }
}

TEST(DevAudioThread, FailingSendIsLoggedAndTalkGoesOn) {
    ScopedLogCapture log({"meltr"});
    FakeAudioSeam seam;
    TalkRig rig;
    // Replaces the rig's default, so that every send fails and not just the first.
    rig.scripted->setDefault(Slot::SendTalkData, NotConnected);
    DevAudioThread thread;
    ASSERT_EQ(thread.bindDevice(rig.device), 0);
    thread.start();
    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "startTalk", Qt::QueuedConnection));
    PcmFeed* feed = seam.waitForInput(1);
    ASSERT_NE(feed, nullptr);
    feed->feed(toneBlock(0));
    feed->feed(toneBlock(1));
    // The second call proves that the first failure neither closed the capture nor ended the talk.
    ASSERT_TRUE(rig.scripted->waitForCalls(Slot::SendTalkData, 2));
    // The device sees a call before its result can be logged, so the slot has to finish before the
    // log lines are counted, one for each failed send.
    onAudioThread(thread, [] {});
    EXPECT_EQ(log->count(QStringLiteral("dev audio thr send talk data err %1").arg(int(NotConnected))), 2);
    thread.stop();
}

TEST(DevAudioThread, WithQtsOwnObjectsAndNoSoundDeviceTalkAbortsNothing) {
    TalkRig rig;
    DevAudioThread thread;
    ASSERT_EQ(thread.bindDevice(rig.device), 0);
    thread.start();
    // No seam here, so the capture uses Qt's own objects. The calls are posted back to back, which
    // makes the second talk follow directly on the stop.
    for (const char* slot : {"startTalk", "stopTalk", "startTalk"})
        ASSERT_TRUE(QMetaObject::invokeMethod(&thread, slot, Qt::QueuedConnection));
    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "openAudioOutput", Qt::QueuedConnection, Q_ARG(int, 8000),
                                          Q_ARG(int, 1), Q_ARG(int, 16)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&thread, "play", Qt::QueuedConnection, Q_ARG(QByteArray, toneBlock(0))));
    onAudioThread(thread, [] {});
    // Both starts reach the device: a first talk without a usable sound device must not keep a
    // later one from being asked for.
    EXPECT_EQ(rig.scripted->count(Slot::StartTalk), 2);
    EXPECT_EQ(rig.scripted->count(Slot::StopTalk), 1);
    thread.stop();
}

}  // namespace
