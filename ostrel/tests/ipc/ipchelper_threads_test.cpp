// ctest-labels: tsan
// The device tables from sixteen threads at once: each thread inserts and
// looks up its devices, raises and lowers its own flag bit on one shared
// device, adds groups and writes rows. Afterwards nothing a thread did is
// missing: a lost update would drop a device, a bit, a group or a row.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "ipc/ipchelper.h"
#include "support/devicehandles.h"
#include "support/testapplication.h"

namespace {

constexpr int kThreads = 16;
constexpr int kDevicesPerThread = 12;

QString serialOf(int thread, int i)
{
    return QStringLiteral("T%1-D%2").arg(thread).arg(i);
}

}  // namespace

TEST(DeviceTablesThreads, SixteenThreadsLoseNothing)
{
    QTemporaryDir dir;
    UserDBV2 *db = UserDBV2::Instance();
    ASSERT_TRUE(db->open(dir.filePath(QStringLiteral("user_threads.db"))));
    AppData::LoginMethod = 0;
    AppData::setGroups({});
    IPCHelper::getDbDevices();

    // The devices are made here; the tables are what the threads share.
    std::vector<std::vector<QSharedPointer<WyvNetDevice>>> devices(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kDevicesPerThread; ++i) {
            devices[t].push_back(ostrel_test::makeDevice({serialOf(t, i), QStringLiteral("10.%1.0.%2").arg(t).arg(i)}));
        }
    }
    const QString shared = QStringLiteral("SN-SHARED");
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
                std::this_thread::yield();  // start together
            }
            const int bit = 1 << t;
            for (int i = 0; i < kDevicesPerThread; ++i) {
                const auto &dev = devices[t][i];
                const QString sn = serialOf(t, i);
                if (!IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev)) {
                    ++failures;
                }
                if (IPCHelper::getAddedDevice(sn) != dev ||
                    IPCHelper::getAddedDeviceByIp(QStringLiteral("10.%1.0.%2").arg(t).arg(i)) != dev) {
                    ++failures;
                }
                IPCHelper::setDeviceFlags(shared, bit);
                IPCHelper::clearDeviceFlags(shared, bit);
                IPCHelper::setDeviceFlags(shared, bit);
                IPCHelper::setDeviceConnectStatus(sn, ConnectSucceed);
                IPCHelper::addGroup(QStringLiteral("G%1-%2").arg(t).arg(i), i % 2 == 0);
                IPCHelper::isGroupExist(QStringLiteral("G%1-%2").arg(t).arg(i));
                IPCHelper::addDeviceToDb(dev);
                IPCHelper::setDevicePreviewInDb(sn, true, t);
                dev->setAlias(QStringLiteral("Renamed ") + sn);
                IPCHelper::updateDeviceInfoInDb(dev);
                IPCHelper::getAllDevices();
                IPCHelper::getGroups();
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(IPCHelper::getDevices(DEV_LIST_ADDED).size(), kThreads * kDevicesPerThread);
    EXPECT_EQ(IPCHelper::getDeviceFlags(shared), (1 << kThreads) - 1);
    EXPECT_EQ(IPCHelper::getGroups().size(), kThreads * kDevicesPerThread);
    EXPECT_EQ(AppData::groups().size(), kThreads * kDevicesPerThread);

    QList<DbDevice> rows;
    ASSERT_TRUE(db->getDevices(rows));
    ASSERT_EQ(rows.size(), kThreads * kDevicesPerThread);
    for (const DbDevice &row : rows) {
        const int thread = row.basic.SN.mid(1, row.basic.SN.indexOf(QLatin1Char('-')) - 1).toInt();
        EXPECT_EQ(row.opState.PreviewWindowId, thread) << row.basic.SN.toStdString();
        EXPECT_TRUE(row.opState.InPreview);
        EXPECT_EQ(row.basic.DeviceName, QStringLiteral("Renamed ") + row.basic.SN);
    }
    QList<GroupPara> storedGroups;
    ASSERT_TRUE(db->getGroups(storedGroups));
    int written = 0;
    for (const GroupPara &group : storedGroups) {
        written += group.name.startsWith(QLatin1Char('G')) ? 1 : 0;
    }
    EXPECT_EQ(written, kThreads * kDevicesPerThread / 2);

    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kDevicesPerThread; ++i) {
            IPCHelper::removeAddedDevice(serialOf(t, i));
        }
    }
    AppData::setGroups({});
    db->close();
}
