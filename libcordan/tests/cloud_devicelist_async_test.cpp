// The account's asynchronous device list against the fake cloud: pages of
// 20 posted without waiting (and how many at most), one pool task per
// device whose record arrives once through sig_deviceSrched. Pool tasks and requests meet through Qt's
// queued signals and network layer: no tsan label.
#include <gtest/gtest.h>

#include <QThreadPool>

#include <limits>
#include <map>
#include <set>

#include "cloud/devicelistfixture.h"
#include "core_cloud/qorv/qorvdevicelists.h"

namespace {

using cloudtest::devices;

class AsyncDeviceListTest : public cloudtest::DeviceListTest {
protected:
    void SetUp() override {
        // Every online query has 5000 ms and all of them go through the
        // helper's one thread: two at once, so that each still answers in
        // time on a loaded machine.
        QThreadPool::globalInstance()->setMaxThreadCount(2);
        DeviceListTest::SetUp();
    }
};

TEST_F(AsyncDeviceListTest, AsyncPagesOf20EachDeviceOnce) {
    auto list = devices(21);
    list[20].dpDelayMs = 6000;  // its online query fails: the record keeps 1
    list[5].online = 2;
    cloud().setDevices(list);
    ASSERT_EQ(sdk()->httpGetDevicesAsync(), 0);
    ASSERT_TRUE(cloudtest::waitUntil([&] { return found_.size() == 21; }, 120000));
    const auto pages = cloud().requests("dpdevicelist");
    ASSERT_EQ(pages.size(), 2u);
    std::set<long long> pageNumbers;
    for (const auto& p : pages) {
        EXPECT_EQ((*p.json)["page_size"].GetInt(), 20);
        pageNumbers.insert((*p.json)["page"].GetInt());
    }
    EXPECT_EQ(pageNumbers, (std::set<long long>{1, 2}));
    std::map<QString, int> seen;
    for (const auto& p : found_) ++seen[p.did];
    EXPECT_EQ(seen.size(), 21u);
    for (const auto& [did, n] : seen) EXPECT_EQ(n, 1) << did.toStdString();
    for (const auto& p : found_) EXPECT_EQ(p.onoffLine, p.did == "QV1020" ? 1 : 2) << p.did.toStdString();
    EXPECT_EQ(count("devicestatistics"), 1u);
}

TEST_F(AsyncDeviceListTest, AsyncCountZeroPostsNothing) {
    EXPECT_EQ(sdk()->httpGetDevicesAsync(), 0);
    EXPECT_EQ(count("devicestatistics"), 1u);
    EXPECT_EQ(count("dpdevicelist"), 0u);
}

TEST(AsyncDevicePages, PagesOf20CappedAt250) {
    struct Row {
        int64_t devices, pages;
    };
    const Row rows[] = {{-3, 0}, {0, 0}, {1, 1}, {20, 1}, {21, 2}, {4999, 250}, {5000, 250},
                        {5001, 250}, {500000000LL, 250}, {std::numeric_limits<int64_t>::max(), 250}};
    for (const Row& row : rows) EXPECT_EQ(QorvDeviceLists::asyncPageCount(row.devices), row.pages) << row.devices;
}

}  // namespace
