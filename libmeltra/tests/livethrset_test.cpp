// The live thread set over the scripted device: one thread per stream of the
// transport's class at index channel x streams per channel + stream, bound
// to the device; the refusals with their lines; and holders reading a set
// from several threads while it is quit, waited for and unbound.
// ctest-labels: tsan
#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

#include <tarvlog/captureappender.h>

#include "core_live/dreviklivethread.h"
#include "core_live/ffrtsplivethread.h"
#include "core_live/qorvlivevideothread.h"
#include "core_live/tolvanlivethread.h"
#include "core_live/videothrmux/devlivethrset.h"
#include "support/livethreads.h"
#include "support/testapplication.h"

namespace {

using meltra_test::LiveRig;

template <class Live>
bool isOf(const QSharedPointer<AbstractVideoThread>& thread) {
    return dynamic_cast<Live*>(thread.data()) != nullptr;
}

// The device's record as an RTSP camera gives it: one address per lens and stream.
void withRtspAddresses(LiveRig& rig, int lenses, int streams) {
    rig.device->connectAs(QStringLiteral("127.0.0.1"));
    WyvDevSrchUserData record = rig.device->getUserData();
    record.rtspPort = 8554;
    record.lensCount = lenses;
    record.streamCount = streams;
    rig.device->setUserData(record);
}

TEST(LiveThrSet, OneThreadPerStreamOfTheTransportsClass) {
    struct Row {
        WyvTransportProtocol transport;
        bool (*kind)(const QSharedPointer<AbstractVideoThread>&);
        const char* className;
    };
    const Row rows[] = {
        {TransDrevik, isOf<DrevikLiveThread>, "DrevikLiveThread"},
        {TransTolvan, isOf<TolvanLiveThread>, "TolvanLiveThread"},
        {TransQorv, isOf<QorvLiveVideoThread>, "QorvLiveVideoThread"},
        {TransRtsp, isOf<FFRtspLiveThread>, "FFRtspLiveThread"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        LiveRig rig(2, 4);  // 2 channels x 2 streams
        rig.device->setTransport(row.transport);
        if (row.transport == TransRtsp) withRtspAddresses(rig, 1, 4);
        DevLiveThrSet set;
        ASSERT_EQ(set.bindDevice(rig.facade, row.transport), 0);
        EXPECT_EQ(set.getDevPtr(), rig.facade);
        EXPECT_EQ(set.getTransport(), row.transport);
        const auto threads = set.getChannelThreads();
        ASSERT_EQ(threads.size(), 4u);
        for (size_t i = 0; i < threads.size(); ++i) {
            ASSERT_TRUE(threads[i]);
            EXPECT_TRUE(row.kind(threads[i])) << i;
            EXPECT_FALSE(threads[i]->isRunning());
            auto* withDevice = dynamic_cast<DeviceInterface*>(threads[i].data());
            ASSERT_NE(withDevice, nullptr);
            EXPECT_EQ(withDevice->getDevice(), rig.facade);
            // Channel and stream are the user's to set.
            EXPECT_EQ(withDevice->getChannel(), 0);
            EXPECT_EQ(withDevice->getStream(), 0);
            for (size_t j = 0; j < i; ++j) EXPECT_NE(threads[i], threads[j]);
        }
        EXPECT_FALSE(set.isOwned());
        EXPECT_EQ(set.referenceCount(), 0);

        // The owned flag of any thread and the references of all count.
        threads[3]->isOwned() = true;
        threads[1]->previewRef() += 2;
        threads[2]->recordStart(AbstractVideoThread::AUTO_RECORD);
        EXPECT_TRUE(set.isOwned());
        EXPECT_EQ(set.referenceCount(), 3);

        set.unbindDevice();
        EXPECT_TRUE(set.getChannelThreads().empty());
        EXPECT_TRUE(set.getDevPtr().isNull());
        EXPECT_FALSE(set.isOwned());
        EXPECT_EQ(set.referenceCount(), 0);
        // The threads the test still holds have dropped the device.
        for (const auto& thread : threads)
            EXPECT_TRUE(dynamic_cast<DeviceInterface*>(thread.data())->getDevice().isNull());
    }
}

TEST(LiveThrSet, RefusalsLeaveTheSetEmpty) {
    struct Row {
        const char* name;
        bool nullDevice;
        WyvTransportProtocol deviceTransport;
        WyvTransportProtocol requested;
        int claimedStreams;  // the search record's count, -1 as the slots give it
        QString line;
    };
    const Row rows[] = {
        {"null device", true, TransDrevik, TransDrevik, -1, "(dvlvthrst) dev in live thr set is null"},
        {"transport mismatch", false, TransTolvan, TransDrevik, -1,
         " --> trans proto 4 not match 1 in live thr set"},
        {"no thread class", false, static_cast<WyvTransportProtocol>(16), static_cast<WyvTransportProtocol>(16), -1,
         "(dvlvthrst) create stream thread err"},
        // An RTSP device with fewer addresses than streams (none here).
        {"rtsp streams without addresses", false, TransRtsp, TransRtsp, -1, "(dvlvthrst) create stream thread err"},
        {"more streams than live slots", false, TransDrevik, TransDrevik, 5, "(dvlvthrst) create stream thread err"},
        {"huge claimed count", false, TransDrevik, TransDrevik, 1 << 30, "(dvlvthrst) create stream thread err"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig rig(2, 4);
        rig.device->setTransport(row.deviceTransport);
        if (row.claimedStreams >= 0) rig.device->setCounts(2, 2, row.claimedStreams);
        ScopedLogCapture log({QStringLiteral("meltr")});
        DevLiveThrSet set;
        EXPECT_EQ(set.bindDevice(row.nullDevice ? QSharedPointer<WyvNetDevice>() : rig.facade, row.requested), -1);
        EXPECT_TRUE(set.getChannelThreads().empty());
        EXPECT_TRUE(set.getDevPtr().isNull());
        EXPECT_TRUE(log->contains(row.line)) << log->messages().join('\n').toStdString();
    }
}

TEST(LiveThrSet, NoStreamsGiveAnEmptyBoundSet) {
    for (int claimed : {0}) {
        SCOPED_TRACE(claimed);
        LiveRig rig(1, 2);
        rig.device->setTransport(TransDrevik);
        rig.device->setCounts(1, 2, claimed);
        DevLiveThrSet set;
        EXPECT_EQ(set.bindDevice(rig.facade, TransDrevik), 0);
        EXPECT_EQ(set.getDevPtr(), rig.facade);
        EXPECT_TRUE(set.getChannelThreads().empty());
        EXPECT_EQ(set.referenceCount(), 0);
        set.quit();
        set.wait();
    }
}

// Holders keep reading while the manager's side quits, waits and unbinds:
// every read sees either the whole bound set or the cleared one.
TEST(LiveThrSet, ReadsFromSeveralThreadsWhileTheSetIsTakenDown) {
    LiveRig rig(2, 4);
    rig.device->setTransport(TransDrevik);
    for (int round = 0; round < 20; ++round) {
        auto set = QSharedPointer<DevLiveThrSet>::create();
        std::atomic<bool> go{false}, bound{false}, done{false};
        std::atomic<int> torn{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 4; ++r) {
            readers.emplace_back([&] {
                while (!go) std::this_thread::yield();
                while (!done) {
                    const auto threads = set->getChannelThreads();
                    const auto device = set->getDevPtr();
                    const int refs = set->referenceCount();
                    (void)set->isOwned();
                    if (bound && !(threads.size() == 4 || threads.empty())) ++torn;
                    if (refs < 0) ++torn;
                    for (const auto& t : threads)
                        if (!t) ++torn;
                    (void)device;
                }
            });
        }
        std::thread manager([&] {
            ASSERT_EQ(set->bindDevice(rig.facade, TransDrevik), 0);
            bound = true;
            go = true;
            set->quit();
            set->wait();
            set->unbindDevice();
            done = true;
        });
        manager.join();
        for (auto& t : readers) t.join();
        EXPECT_EQ(torn, 0);
        EXPECT_TRUE(set->getChannelThreads().empty());
    }
}

}  // namespace
