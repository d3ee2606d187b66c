// ctest-labels: tsan
// QorvNetSDK's device registry: strong entries in order, removal of every
// entry of an object, lookup by the exact did skipping other classes, and
// marking, unmarking, lookups and status changes from four threads at once
// (the SDK mutex before the device's lock).
#include <gtest/gtest.h>

#include <QSharedPointer>

#include <atomic>
#include <thread>
#include <vector>

#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "support/stubdevice.h"

namespace {

using cloudtest::cloudDevice;

QorvNetSDK* sdk() { return QorvNetSDK::Instance(); }

TEST(QorvRegistryTest, MarkedTwiceUnmarkedOnceIsGone) {
    auto device = cloudDevice("twice");
    sdk()->markDevicePointer(device);
    sdk()->markDevicePointer(device);
    EXPECT_EQ(sdk()->getQorvDevice("twice"), device);
    sdk()->unmarkDevicePointer(device);
    EXPECT_TRUE(sdk()->getQorvDevice("twice").isNull());
}

TEST(QorvRegistryTest, EntriesAreStrongReferences) {
    QWeakPointer<QorvDeviceImpl> weak;
    {
        auto device = cloudDevice("held");
        weak = device;
        sdk()->markDevicePointer(device);
    }
    auto found = sdk()->getQorvDevice("held");
    ASSERT_FALSE(found.isNull());
    sdk()->unmarkDevicePointer(found);
    found.reset();
    EXPECT_TRUE(weak.isNull());
}

TEST(QorvRegistryTest, LookupIsExactFirstMatchAndSkipsOtherClasses) {
    auto stub = QSharedPointer<StubDevice>::create(1, 1, false);
    auto first = cloudDevice("dup");
    auto second = cloudDevice("dup");
    auto other = cloudDevice("Dup");
    for (const QSharedPointer<DeviceAbstract>& d :
         std::vector<QSharedPointer<DeviceAbstract>>{stub, first, second, other})
        sdk()->markDevicePointer(d);
    EXPECT_EQ(sdk()->getQorvDevice("dup"), first);
    EXPECT_EQ(sdk()->getQorvDevice("Dup"), other);
    EXPECT_TRUE(sdk()->getQorvDevice("du").isNull());
    EXPECT_TRUE(sdk()->getQorvDevice("").isNull());
    for (const QSharedPointer<DeviceAbstract>& d :
         std::vector<QSharedPointer<DeviceAbstract>>{stub, first, second, other})
        sdk()->unmarkDevicePointer(d);
    EXPECT_TRUE(sdk()->getQorvDevice("dup").isNull());
}

TEST(QorvRegistryTest, FourThreadsAtOnce) {
    auto resident = cloudDevice("resident");
    sdk()->markDevicePointer(resident);
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::vector<std::thread> threads;
    // Two threads register and remove devices of their own.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                auto d = cloudDevice(QString("t%1-%2").arg(t).arg(i));
                sdk()->markDevicePointer(d);
                if (sdk()->getQorvDevice(d->getCloudID()) != d) ADD_FAILURE() << "own device not found";
                sdk()->unmarkDevicePointer(d);
            }
        });
    // One looks the resident device up and changes its status.
    // It keeps going until it has found the device at least once, however late it was scheduled.
    threads.emplace_back([&] {
        while (!stop || lookups.load() == 0) {
            if (auto d = sdk()->getQorvDevice("resident")) {
                d->setConnectStatus(AbnormalDisconnect);
                ++lookups;
            }
        }
    });
    // One rewrites the resident device's record under its own lock.
    threads.emplace_back([&] {
        QorvDeviceParam p;
        p.did = "resident";
        while (!stop) {
            p.onoffLine = p.onoffLine == 2 ? 1 : 2;
            resident->setParam(p);
            resident->setConnectStatus(ConnectSucceed);
        }
    });
    threads[0].join();
    threads[1].join();
    stop = true;
    threads[2].join();
    threads[3].join();
    EXPECT_GT(lookups.load(), 0);
    sdk()->unmarkDevicePointer(resident);
    EXPECT_TRUE(sdk()->getQorvDevice("resident").isNull());
    for (int t = 0; t < 2; ++t) EXPECT_TRUE(sdk()->getQorvDevice(QString("t%1-299").arg(t)).isNull());
}

}  // namespace
