// The thread-set manager over the scripted device: the by-device table, the
// release that forgets a set at once and takes it down on the worker while
// the caller's event loop keeps running, re-creation meanwhile, and
// Meltra::release waiting for every thread, released sets included.
// Threads meet through Qt's event loop here: ASan/UBSan only.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <tarvlog/captureappender.h>

#include "core_codec/hwdecodesolution.h"
#include "core_live/dreviklivethread.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "meltra.h"
#include "support/callgate.h"
#include "support/livethreads.h"
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

namespace {

using meltra_test::LiveRig;
using Slot = ScriptedDevice::Slot;

// No hardware on the test machines: the probe reports one size of H.264
// and keeps the sizes it was asked for.
class NoProbe : public HwDecodeProbe {
public:
    bool probe(const QList<QSize>& asked, const Found& found) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        sizes += asked;
        found(QStringLiteral("H264"), QSize(1280, 720));
        return true;
    }
    std::mutex mutex;
    int calls = 0;
    QList<QSize> sizes;
};

// Holds the switch-offs made by the given threads: those threads are then
// stuck winding down, as one in a long read would be.
meltra_test::CallGate::Match stopsOf(const DevLiveThrSet::Threads& threads) {
    std::vector<QThread*> held;
    for (const auto& t : threads) held.push_back(t.data());
    return [held](const ScriptedDevice::Call& call) {
        return call.slot == Slot::MediaStop &&
               std::find(held.begin(), held.end(), QThread::currentThread()) != held.end();
    };
}

// Runs the event loop until `done`; false after 30 s.
bool serveUntil(const std::function<bool()>& done) { return ostrel::testsupport::waitUntilPumping(done, 30000); }

void startAll(const PtrDevLiveThrSet& set, int streamsPerChannel) {
    const auto threads = set->getChannelThreads();
    for (size_t i = 0; i < threads.size(); ++i) {
        auto* withDevice = dynamic_cast<DeviceInterface*>(threads[i].data());
        withDevice->setStreamChannel(static_cast<int>(i) / streamsPerChannel, static_cast<int>(i) % streamsPerChannel);
        threads[i]->setReadTimeout(50);
        threads[i]->setOpenSleepTime(200);
        threads[i]->play();
    }
}

bool allEnded(const DevLiveThrSet::Threads& threads) {
    return std::none_of(threads.begin(), threads.end(), [](const auto& t) { return t->isRunning(); });
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        HwDecodeSolution::setProbe(probe);
        ASSERT_TRUE(Meltra::init());
        rig.device->setTransport(TransDrevik);
    }
    void TearDown() override {
        Meltra::release();
        HwDecodeSolution::setProbe(nullptr);
        HwDecodeSolution::clearSolutions();
    }
    std::shared_ptr<NoProbe> probe = std::make_shared<NoProbe>();
    LiveRig rig{2, 4};
    DevLiveThrSetManager* manager = DevLiveThrSetManager::Instance();
};

TEST_F(ManagerTest, InitProbesAndStartsTheWorker) {
    EXPECT_EQ(DevLiveThrSetManager::Instance(), manager);
    EXPECT_TRUE(manager->isRunning());
    {
        std::lock_guard<std::mutex> lock(probe->mutex);
        EXPECT_GE(probe->calls, 1);
        const QList<QSize> eleven{{352, 288},   {640, 360},   {640, 480},   {800, 448},
                                  {704, 576},   {1280, 720},  {1920, 1080}, {2304, 1296},
                                  {2560, 1440}, {2880, 1616}, {3840, 2160}};
        for (const QSize& size : eleven) EXPECT_TRUE(probe->sizes.contains(size)) << size.width();
    }
    EXPECT_TRUE(HwDecodeSolution::isSupported(QStringLiteral("H264"), 1280, 720, 1));
    Meltra::release();
    EXPECT_FALSE(manager->isRunning());
    // Again after a release.
    ASSERT_TRUE(Meltra::init());
    EXPECT_TRUE(manager->isRunning());
    auto set = manager->newVideoThreadSet(rig.facade, TransDrevik);
    ASSERT_TRUE(set);
    manager->releaseVideoThreadSet(rig.facade);
    EXPECT_TRUE(serveUntil([&] { return set->getChannelThreads().empty(); }));
}

TEST_F(ManagerTest, TableByDeviceAndRefusals) {
    ScopedLogCapture log({QStringLiteral("meltr")});
    EXPECT_TRUE(manager->getVideoThreadSet({}).isNull());
    EXPECT_TRUE(manager->newVideoThreadSet({}, TransDrevik).isNull());
    EXPECT_EQ(log->count(QStringLiteral("(dvltsmg) dev is null"), Logger::Error), 2);

    EXPECT_TRUE(manager->getVideoThreadSet(rig.facade).isNull());
    EXPECT_TRUE(manager->newVideoThreadSet(rig.facade, TransTolvan).isNull());
    EXPECT_TRUE(log->contains(QStringLiteral("trans proto 1 not match 4 in live thr set")));
    EXPECT_TRUE(manager->getVideoThreadSet(rig.facade).isNull());

    auto set = manager->newVideoThreadSet(rig.facade, TransDrevik);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->getChannelThreads().size(), 4u);
    EXPECT_EQ(manager->getVideoThreadSet(rig.facade), set);
    // Another facade of the same camera is another key.
    QSharedPointer<WyvNetDevice> other(new WyvNetDevice(rig.device.staticCast<DeviceAbstract>()));
    EXPECT_TRUE(manager->getVideoThreadSet(other).isNull());
    EXPECT_EQ(manager->getDevLiveThrs(), QList<PtrDevLiveThrSet>{set});

    // Release of a device without a set does nothing.
    manager->releaseVideoThreadSet(other);
    manager->releaseVideoThreadSet({});
    EXPECT_EQ(manager->getVideoThreadSet(rig.facade), set);
}

// Released threads wind down on the worker: the caller's event loop keeps
// running, the device's set is gone at once and a new one can be made and
// started while the old threads are still stuck ending.
TEST_F(ManagerTest, ReleaseForgetsAtOnceAndTakesDownOnTheWorker) {
    auto old = manager->newVideoThreadSet(rig.facade, TransDrevik);
    ASSERT_TRUE(old);
    const auto oldThreads = old->getChannelThreads();
    startAll(old, 2);
    ASSERT_TRUE(rig.device->waitForCalls(Slot::MediaStart, 4));

    meltra_test::CallGate gate(*rig.device, stopsOf(oldThreads));
    int ticks = 0;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
    });
    timer.start(10);
    sinceTick.start();

    manager->releaseVideoThreadSet(rig.facade);
    old.clear();
    EXPECT_TRUE(manager->getVideoThreadSet(rig.facade).isNull());
    // All four old threads are held in their switch-off.
    ASSERT_TRUE(serveUntil([&] { return gate.held() == 4; }));
    const int ticksBefore = ticks;
    ASSERT_TRUE(serveUntil([&] { return ticks >= ticksBefore + 5; }));
    EXPECT_FALSE(allEnded(oldThreads));

    auto fresh = manager->newVideoThreadSet(rig.facade, TransDrevik);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(manager->getVideoThreadSet(rig.facade), fresh);
    const auto freshThreads = fresh->getChannelThreads();
    for (size_t i = 0; i < freshThreads.size(); ++i) EXPECT_NE(freshThreads[i], oldThreads[i]);
    startAll(fresh, 2);
    ASSERT_TRUE(rig.device->waitForCalls(Slot::MediaStart, 8));

    gate.open();
    ASSERT_TRUE(serveUntil([&] { return allEnded(oldThreads); }));
    // The old threads' switch-off turned the shared streams off; the new
    // threads switch them on again at their next read time-out.
    const size_t callsAtEnd = rig.device->calls().size();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(serveUntil([&] {
            const auto calls = rig.device->calls();
            for (size_t k = calls.size(); k-- > callsAtEnd;) {
                const auto& c = calls[k];
                if (c.channel * 2 + c.stream == i && c.slot == Slot::MediaStart) return true;
            }
            return false;
        })) << i;
    }
    EXPECT_FALSE(allEnded(freshThreads));
    timer.stop();
    std::printf("longest GUI timer gap while a released set wound down: %lld ms\n",
                static_cast<long long>(longestGap));
}

// Meltra::release stops and waits for every thread: those of sets in use and
// those of a set released but not yet down.
TEST_F(ManagerTest, ReleaseWaitsForEveryThread) {
    auto released = manager->newVideoThreadSet(rig.facade, TransDrevik);
    ASSERT_TRUE(released);
    startAll(released, 2);
    LiveRig second(1, 2);
    second.device->setTransport(TransDrevik);
    auto inUse = manager->newVideoThreadSet(second.facade, TransDrevik);
    ASSERT_TRUE(inUse);
    startAll(inUse, 2);
    ASSERT_TRUE(rig.device->waitForCalls(Slot::MediaStart, 4));
    ASSERT_TRUE(second.device->waitForCalls(Slot::MediaStart, 2));

    auto threads = released->getChannelThreads();
    const auto inUseThreads = inUse->getChannelThreads();
    threads.insert(threads.end(), inUseThreads.begin(), inUseThreads.end());
    {
        meltra_test::CallGate gate(*rig.device, stopsOf(released->getChannelThreads()));
        manager->releaseVideoThreadSet(rig.facade);
        ASSERT_TRUE(serveUntil([&] { return gate.held() >= 1; }));
        EXPECT_FALSE(allEnded(threads));
        gate.open();
        Meltra::release();
    }
    EXPECT_FALSE(manager->isRunning());
    EXPECT_TRUE(allEnded(threads));
    EXPECT_TRUE(released->getChannelThreads().empty());
    EXPECT_TRUE(inUse->getChannelThreads().empty());
    EXPECT_TRUE(inUse->getDevPtr().isNull());
    EXPECT_TRUE(manager->getDevLiveThrs().isEmpty());
}

// The last holder of a running thread stops and waits for it before deleting it.
TEST_F(ManagerTest, LastHolderOfARunningThreadStopsIt) {
    auto set = QSharedPointer<DevLiveThrSet>::create();
    ASSERT_EQ(set->bindDevice(rig.facade, TransDrevik), 0);
    startAll(set, 2);
    ASSERT_TRUE(rig.device->waitForCalls(Slot::MediaStart, 4));
    set.clear();  // the set held the only references
    const auto calls = rig.device->calls();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const ScriptedDevice::Call& c) {
            return c.slot == Slot::MediaStop && c.channel * 2 + c.stream == i;
        })) << i;
    }
}

}  // namespace
