// How each live class starts, re-requests and stops its stream over the
// scripted device: media start results and the stream-limit counter with its
// signal, Tolvan's key-frame request, the connection check and its waits,
// switching transmission off, the debug titles and the codec read-back.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include <QElapsedTimer>

#include <cstdio>

#include <tarvlog/captureappender.h>

#include "core_live/dreviklivethread.h"
#include "core_live/qorvlivevideothread.h"
#include "core_live/tolvanlivethread.h"
#include "support/livethreads.h"
#include "support/testapplication.h"
#include "testsupport/wait.h"

namespace {

using meltra_test::HookedLive;
using meltra_test::LiveRig;
using Slot = ScriptedDevice::Slot;

// Counts sig_connExceedMax on the emitting thread.
struct ExceedCounter {
    template <class Thread>
    explicit ExceedCounter(Thread& thread) {
        QObject::connect(&thread, &AbstractVideoThread::sig_connExceedMax, &thread, [this] { ++count; },
                         Qt::DirectConnection);
    }
    std::atomic<int> count{0};
};

// Starts the thread, lets it make `starts` media starts and stops it;
// `during` runs on the source thread at each start, after the device
// answered and before the thread saw the answer.
template <class Live>
void startAndStop(HookedLive<Live>& thread, LiveRig& rig, int starts,
                  const std::function<void(int start, WyvRetError answer)>& during = {}) {
    std::atomic<int> seen{0};
    std::atomic<int> readsAtLast{-1};
    rig.device->setOnCall([&](const ScriptedDevice::Call& call, WyvRetError answer) {
        if (call.slot != Slot::MediaStart) return;
        const int n = ++seen;
        if (during) during(n, answer);
        if (n == starts) readsAtLast = thread.reads.load();
    });
    thread.play();
    // The last start's answer has been taken in once the thread reads again.
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return readsAtLast >= 0 && thread.reads > readsAtLast; },
                                               std::chrono::seconds(60)));
    thread.stop();
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
    rig.device->setOnCall({});
}

TEST(LiveStart, StartResultsAndTheStreamLimitCounter) {
    struct Row {
        const char* name;
        std::vector<WyvRetError> answers;  // of the media starts, then 0
        std::vector<bool> exceedBefore;     // isStreamExceedMax() as each start is answered
        int exceedSignals;
        int failLines;
    };
    const std::vector<Row> rows = {
        {"0 starts", {Success}, {false}, 0, 0},
        {"14 counts as started", {AlreadyDone}, {false}, 0, 0},
        {"17 then 14", {ConnLimitReached, AlreadyDone}, {false, true}, 1, 1},
        {"17 twice then 0", {ConnLimitReached, ConnLimitReached, Success}, {false, true, true}, 2, 2},
        {"another refusal", {DeviceError, Success}, {false, false}, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig rig;
        rig.device->script(Slot::MediaStart, row.answers);
        ScopedLogCapture log({"meltr"});
        HookedLive<DrevikLiveThread> thread;
        meltra_test::setUp(thread, rig, 0, 0);
        ExceedCounter exceed(thread);
        std::vector<bool> before;
        startAndStop(thread, rig, static_cast<int>(row.answers.size()),
                     [&](int, WyvRetError) { before.push_back(thread.isStreamExceedMax()); });
        before.resize(row.answers.size());
        EXPECT_EQ(before, row.exceedBefore);
        EXPECT_EQ(exceed.count, row.exceedSignals);
        EXPECT_FALSE(thread.isStreamExceedMax());  // the last start succeeded
        EXPECT_EQ(log->count("(dklvthr) 127.0.0.7:0 --> start media transmit fail (", Logger::Warning), row.failLines);
        // No key-frame requests from a Drevik start.
        EXPECT_EQ(rig.device->count(Slot::RequestVideoIFrame), 0);
    }
}

TEST(LiveStart, ARefusedStartIsRetriedAfterTheOpenWait) {
    LiveRig rig;
    rig.device->script(Slot::MediaStart, {ConnLimitReached});
    HookedLive<QorvLiveVideoThread> thread;
    meltra_test::setUp(thread, rig, 0, 0);
    thread.setOpenSleepTime(600);
    ExceedCounter exceed(thread);
    QElapsedTimer sinceRefusal;
    qint64 gap = -1;
    startAndStop(thread, rig, 2, [&](int start, WyvRetError) {
        if (start == 1) sinceRefusal.start();
        else gap = sinceRefusal.elapsed();
    });
    EXPECT_GE(gap, 500);
    EXPECT_EQ(exceed.count, 1);
    EXPECT_FALSE(thread.isStreamExceedMax());
}

TEST(LiveStart, TolvanAsksForAKeyFrameAfterEachStartAndNeverCountsRefusals) {
    struct Row {
        const char* name;
        std::vector<WyvRetError> starts;
        std::vector<WyvRetError> keyFrames;
        int keyRequests;
        int keyFailLines;
    };
    const std::vector<Row> rows = {
        {"a start", {Success}, {Success}, 1, 0},
        {"a refused key frame does not fail the open", {Success}, {DeviceError}, 1, 1},
        {"14 asks for none", {AlreadyDone}, {}, 0, 0},
        {"17 fails without counting, then a start", {ConnLimitReached, Success}, {Success}, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig rig;
        rig.device->script(Slot::MediaStart, row.starts);
        rig.device->script(Slot::RequestVideoIFrame, row.keyFrames);
        ScopedLogCapture log({"meltr"});
        HookedLive<TolvanLiveThread> thread;
        meltra_test::setUp(thread, rig, 0, 1, 20000);
        ExceedCounter exceed(thread);
        bool exceeded = false;
        startAndStop(thread, rig, static_cast<int>(row.starts.size()),
                     [&](int, WyvRetError) { exceeded = exceeded || thread.isStreamExceedMax(); });
        EXPECT_EQ(rig.device->count(Slot::RequestVideoIFrame), row.keyRequests);
        EXPECT_EQ(log->count("(tllvthr) 127.0.0.7:1 --> req i fram fail (11)", Logger::Warning), row.keyFailLines);
        EXPECT_EQ(exceed.count, 0);
        EXPECT_FALSE(exceeded);
        EXPECT_EQ(thread.objectName(), "TolvanLiveThread");
    }
}

// The check waits instead of polling: one look at the start and one at the
// end of its connectTimeout / 100 steps, none without a whole step.
TEST(LiveStart, TheConnectionCheckLooksAtTheStartAndAtTheEndOfItsTime) {
    struct Row {
        int connectTimeout;
        int polls;
    };
    for (Row row : {Row{500, 2}, Row{300, 2}, Row{50, 0}}) {
        SCOPED_TRACE(row.connectTimeout);
        LiveRig rig;
        rig.device->setConnectStatus(AuthFail);
        ScopedLogCapture log({"meltr"});
        HookedLive<DrevikLiveThread> thread;
        meltra_test::setUp(thread, rig, 0, 0);
        thread.setConnectTimeout(row.connectTimeout);
        thread.setOpenSleepTime(60000);  // one attempt
        thread.play();
        const QString line = QString("(dklvthr) 127.0.0.7 not connected (%1)").arg(row.polls > 0 ? 5 : 0);
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return log->count(line, Logger::Info) != 0; },
                                                   std::chrono::seconds(60)));
        EXPECT_EQ(thread.polls, row.polls);
        thread.stop();
        ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
        EXPECT_EQ(rig.device->count(Slot::MediaStart), 0);
    }
}

// The connection check as a wait: a status set before it or while it waits
// lets the thread go on at once (a connect time-out of ten minutes shows it
// was woken, not timed out), one never set ends it after its time with the
// not-connected line and the last status, and a stop ends it without one.
TEST(LiveStart, TheConnectionCheckWakesOnTheStatusAndOnStop) {
    enum class When { Before, During, Never, StopDuring };
    struct Row {
        const char* name;
        When when;
        int connectTimeout;
    };
    const Row rows[] = {
        {"connected before the wait", When::Before, 600000},
        {"connected during the wait", When::During, 600000},
        {"never connected", When::Never, 300},
        {"stopped during the wait", When::StopDuring, 600000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig rig;
        rig.device->setConnectStatus(row.when == When::Before ? ConnectSucceed : AuthFail);
        ScopedLogCapture log({"meltr"});
        HookedLive<DrevikLiveThread> thread;
        meltra_test::setUp(thread, rig, 0, 0);
        thread.setConnectTimeout(row.connectTimeout);
        thread.setOpenSleepTime(600000);  // one attempt
        std::atomic<qint64> connectedAtNs{0}, firstReadAtNs{0};
        QElapsedTimer clock;
        clock.start();
        thread.beforeRead = [&](int k) {
            if (k == 1) firstReadAtNs = clock.nsecsElapsed();
        };
        thread.play();
        if (row.when == When::During || row.when == When::StopDuring) {
            ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return thread.polls >= 1; }, 30000));
            if (row.when == When::During) {
                connectedAtNs = clock.nsecsElapsed();
                rig.device->setConnectStatus(ConnectSucceed);
            } else {
                thread.stop();
            }
        }
        const QString notConnected = QStringLiteral("(dklvthr) 127.0.0.7 not connected (5)");
        if (row.when == When::Before || row.when == When::During) {
            ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return thread.reads >= 1; }, 30000))
                << "the thread never went on to read";
            EXPECT_EQ(rig.device->count(Slot::MediaStart), 1);
            if (row.when == When::During)
                std::printf("connected to first read: %.3f ms\n", (firstReadAtNs - connectedAtNs) / 1e6);
            thread.stop();
        } else if (row.when == When::Never) {
            ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return log->count(notConnected, Logger::Info) == 1; },
                                                       30000));
            thread.stop();
        }
        ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(30)));
        EXPECT_EQ(log->count(notConnected, Logger::Info), row.when == When::Never ? 1 : 0);
        if (row.when == When::Never || row.when == When::StopDuring) {
            EXPECT_EQ(rig.device->count(Slot::MediaStart), 0);
            EXPECT_EQ(thread.reads, 0);
        }
    }
}

TEST(LiveStart, EachClassChecksItsOwnConnectionAndSwitchesOffByItsRow) {
    // Drevik and cloud threads switch off only while connected; Tolvan always.
    LiveRig drevikRig, tolvanRig, qorvRig;
    HookedLive<DrevikLiveThread> drevik;
    HookedLive<TolvanLiveThread> tolvan;
    HookedLive<QorvLiveVideoThread> qorv;
    meltra_test::setUp(drevik, drevikRig, 0, 0);
    meltra_test::setUp(tolvan, tolvanRig, 0, 0);
    meltra_test::setUp(qorv, qorvRig, 0, 0);
    EXPECT_EQ(drevik.objectName(), "DrevikLiveThread");
    EXPECT_EQ(qorv.objectName(), "QorvLiveVideoThread");
    EXPECT_EQ(drevik.getDebugTitle(), "127.0.0.7:0");
    EXPECT_EQ(tolvan.getDebugTitle(), "127.0.0.7:0");
    EXPECT_EQ(qorv.getDebugTitle(), qorvRig.device->getDebugTitle());
    for (LiveRig* rig : {&drevikRig, &tolvanRig, &qorvRig}) rig->device->setConnectStatus(ClientDisconnect);
    drevik.closeVideo();
    tolvan.closeVideo();
    qorv.closeVideo();
    EXPECT_EQ(drevikRig.device->count(Slot::MediaStop), 0);
    EXPECT_EQ(tolvanRig.device->count(Slot::MediaStop), 1);
    EXPECT_EQ(qorvRig.device->count(Slot::MediaStop), 0);
    // Tolvan waits for its stream's own connection (open for every device
    // kind but Tolvan's), so it opens while the device is not connected.
    ScopedLogCapture log({"meltr"});
    EXPECT_TRUE(tolvan.checkConnect());
    EXPECT_FALSE(qorv.checkConnect());
    EXPECT_EQ(log->count(QString("(qorvlvthr) %1 --> not connected (7)").arg(qorv.getDebugTitle()), Logger::Info), 1);
}

TEST(LiveStart, WithoutADeviceEveryOperationSaysSo) {
    ScopedLogCapture log({"meltr"});
    HookedLive<DrevikLiveThread> thread;
    EXPECT_EQ(thread.bindDevice(nullptr), -1);
    EXPECT_EQ(log->count("(dvitf) dev is null", Logger::Error), 1);
    AVPacket* packet = nullptr;
    EXPECT_FALSE(thread.checkConnect());
    EXPECT_EQ(thread.readFrame(packet, 10), 2);
    WyvVideoEncPara video{};
    WyvAudioEncPara audio{};
    uint32_t tag = 7;
    EXPECT_EQ(thread.getLatestRecordCodec(video, audio, tag), -1);
    EXPECT_EQ(thread.getDebugTitle(), QString());
    EXPECT_EQ(log->count("(dklvthr) dev is null", Logger::Error), 3);
}

TEST(LiveStart, UpdateAVCodecKeepsTheDevicesCodecInfoInStep) {
    LiveRig rig;
    HookedLive<DrevikLiveThread> thread;
    meltra_test::setUp(thread, rig, 0, 1);
    WyvFrameHeader key;
    key.kind = 0;
    key.codec = 1;
    key.field16 = 1280;
    key.field20 = 720;
    key.field24 = 25;
    key.field28 = 4096;
    thread.updateAVCodec(key);
    WyvFrameHeader sound;
    sound.kind = 4;
    sound.codec = 4;
    sound.field16 = 16000;
    sound.field20 = 16;
    sound.field24 = 2;
    thread.updateAVCodec(sound);
    WyvVideoEncPara v{};
    WyvAudioEncPara a{};
    ASSERT_EQ(rig.facade->getLiveCodecInfo(0, 1, v, a), Success);
    EXPECT_EQ(v.codec, WyvCodecH265);
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.height, 720);
    EXPECT_EQ(v.framerateNum, 25);
    EXPECT_EQ(v.framerateDen, 1);
    EXPECT_EQ(v.reserved, 4096);
    EXPECT_EQ(a.codec, WyvCodecG711U);
    EXPECT_EQ(a.sampleRate, 16000);
    EXPECT_EQ(a.bitWidth, 16);
    EXPECT_EQ(a.channelCount, 2);
    // An unknown video codec keeps the stored one.
    ScopedLogCapture log({"meltr"});
    key.codec = 7;
    key.field16 = 640;
    thread.updateAVCodec(key);
    ASSERT_EQ(rig.facade->getLiveCodecInfo(0, 1, v, a), Success);
    EXPECT_EQ(v.codec, WyvCodecH265);
    EXPECT_EQ(v.width, 640);
    EXPECT_EQ(log->count("(dklvthr) 127.0.0.7:1 --> unknown code_id 7", Logger::Warning), 1);
    // A stream the device does not have.
    thread.setStreamChannel(0, 5);
    thread.updateAVCodec(key);
    EXPECT_EQ(log->count("--> get codec err 2", Logger::Error), 1);
}

}  // namespace
