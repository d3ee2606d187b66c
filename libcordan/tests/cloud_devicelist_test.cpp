// The account's device lists against the fake cloud, with the agent
// session made ready through the fake agent: paging and its end, one online
// query per device, failures, the asynchronous list whose devices arrive
// from the thread pool, and the full list read directly. Pool tasks and
// requests meet through Qt's queued signals and network layer: no tsan label.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QThreadPool>

#include <map>

#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvnetsdk.h"

namespace {

using cloudtest::AgentUnderTest;
using cloudtest::CloudUnderTest;
using fake_cloud::Device;

std::vector<Device> devices(int n, int online = 2) {
    std::vector<Device> out;
    for (int i = 0; i < n; ++i)
        out.push_back({"QV" + std::to_string(1000 + i), "cam " + std::to_string(i), "M" + std::to_string(i % 3),
                       online});
    return out;
}

class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloudtest::startCloud();
        sdk()->setAgentToken({});
        cloud_ = std::make_unique<CloudUnderTest>();
        cloud().addAccount("13800138000", "pw", "list-user");
        sdk()->setHttpUrl("127.0.0.1");
        ASSERT_EQ(sdk()->login("13800138000", {}, "pw", 86, "en"), 0);
        sdk()->setIotGwUrl("iot.example.test");
        sdk()->setGlbsUrl("glbs.example.test");
        agent_ = std::make_unique<AgentUnderTest>();
        ASSERT_TRUE(cloudtest::openAgentSession());
        cloud().clearRecords();
        receiver_ = std::make_unique<QObject>();
        QObject::connect(sdk(), &QorvNetSDK::sig_deviceSrched, receiver_.get(),
                         [this](const QorvDeviceParam& p) { found_.push_back(p); });
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        receiver_.reset();
        sdk()->closeWS();
        cloudtest::waitUntil([&] { return agent_->agent.webSocketCount() == 0; });
        agent_.reset();
        QCoreApplication::processEvents();
    }
    QorvNetSDK* sdk() { return QorvNetSDK::Instance(); }
    fake_cloud::FakeCloud& cloud() { return *cloud_->cloud; }
    size_t count(const char* route) { return cloud().requests(route).size(); }

    std::unique_ptr<CloudUnderTest> cloud_;
    std::unique_ptr<AgentUnderTest> agent_;
    std::unique_ptr<QObject> receiver_;
    std::vector<QorvDeviceParam> found_;
};

TEST_F(DeviceListTest, PagesOf50AndOneOnlineQueryPerDevice) {
    struct Row {
        int devices;
        size_t pages;
    };
    for (const Row& row : {Row{0, 1}, Row{50, 1}, Row{51, 2}}) {
        SCOPED_TRACE(row.devices);
        cloud().clearRecords();
        cloud().setDevices(devices(row.devices));
        QList<QorvDeviceParam> list;
        ASSERT_EQ(sdk()->httpGetDevices(list), 0);
        EXPECT_EQ(count("dpdevicelist"), row.pages);
        EXPECT_EQ(count("dpget"), static_cast<size_t>(row.devices));
        ASSERT_EQ(list.size(), row.devices);
        for (const auto& r : cloud().requests("dpdevicelist")) {
            EXPECT_EQ((*r.json)["page_size"].GetInt(), 50);
            EXPECT_EQ((*r.json)["get_sub"].GetInt(), 2);
            EXPECT_EQ((*r.json)["state"].GetInt(), 0);
        }
        if (row.devices > 0) {
            EXPECT_EQ(list.last().did, QString("QV%1").arg(1000 + row.devices - 1));
            EXPECT_EQ(list.last().onoffLine, 2);
            EXPECT_FALSE(list.last().name.isEmpty());
            EXPECT_FALSE(list.last().modelCode.isEmpty());
            EXPECT_GT(list.last().foundTick, 0u);
            EXPECT_TRUE(list.last().swVer.isEmpty());
        }
    }
}

TEST_F(DeviceListTest, FailedPageKeepsEarlierPagesAndStops) {
    cloud().setDevices(devices(120));
    cloud().failDevicePage(2, 55);
    QList<QorvDeviceParam> list;
    EXPECT_EQ(sdk()->httpGetDevices(list), 55);
    EXPECT_EQ(list.size(), 50);
    EXPECT_EQ(count("dpdevicelist"), 2u);  // page 3 never asked
}

TEST_F(DeviceListTest, OnlineStates) {
    auto list = devices(4);
    list[0].online = 1;
    list[1].online.reset();      // no data point 19
    list[2].dpIdAsDouble = true; // 19.0
    list[3].dpDelayMs = 6000;    // longer than the 5000 ms a query waits
    cloud().setDevices(list);
    QList<QorvDeviceParam> found;
    ASSERT_EQ(sdk()->httpGetDevices(found), 0);
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].onoffLine, 1);
    EXPECT_EQ(found[1].onoffLine, 0);
    EXPECT_EQ(found[2].onoffLine, 2);
    EXPECT_EQ(found[3].onoffLine, 0);

    int online = 77;
    EXPECT_EQ(sdk()->getDevOnline("QV1001", online), -1);
    EXPECT_EQ(online, 77);
    EXPECT_EQ(sdk()->getDevOnline("QV1002", online), 0);
    EXPECT_EQ(online, 2);
    const auto& q = *cloud().requests("dpget").back().json;
    EXPECT_EQ(q["dpid"].Size(), 1u);
    EXPECT_EQ(q["dpid"][0].GetInt(), 19);
    EXPECT_FALSE(q["real_time"].GetBool());
}

TEST_F(DeviceListTest, NotReadyMeansNothingSent) {
    sdk()->closeWS();
    QList<QorvDeviceParam> list;
    EXPECT_EQ(sdk()->httpGetDevices(list), -1);
    EXPECT_EQ(sdk()->httpGetDevicesAsync(), -1);
    EXPECT_TRUE(cloud().requests().empty());
}

TEST_F(DeviceListTest, TwoCallsAppendTwice) {
    cloud().setDevices(devices(3));
    QList<QorvDeviceParam> list;
    ASSERT_EQ(sdk()->httpGetDevices(list), 0);
    ASSERT_EQ(sdk()->httpGetDevices(list), 0);
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list[0].did, list[3].did);
}

TEST_F(DeviceListTest, HugeTotalWithEmptyPagesEndsAtTheFirstEmptyPage) {
    cloud().setDevices(devices(2));
    cloud().setDeviceTotal(2000000000000LL);
    QList<QorvDeviceParam> list;
    ASSERT_EQ(sdk()->httpGetDevices(list), 0);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(count("dpdevicelist"), 2u);
}

TEST_F(DeviceListTest, AsyncPagesOf20EachDeviceOnce) {
    auto list = devices(21);
    list[20].dpDelayMs = 6000;  // its online query fails: the record keeps 1
    list[5].online = 2;
    cloud().setDevices(list);
    ASSERT_EQ(sdk()->httpGetDevicesAsync(), 0);
    ASSERT_TRUE(cloudtest::waitUntil([&] { return found_.size() == 21; }, 30000));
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

TEST_F(DeviceListTest, AsyncCountZeroPostsNothingAndAHugeCountIsCapped) {
    EXPECT_EQ(sdk()->httpGetDevicesAsync(), 0);
    EXPECT_EQ(count("devicestatistics"), 1u);
    EXPECT_EQ(count("dpdevicelist"), 0u);

    cloud().setDeviceTotal(500000000LL);
    cloudtest::CloudLog log;
    EXPECT_EQ(sdk()->httpGetDevicesAsync(), 0);
    EXPECT_EQ(log.count("only the first 250 pages are asked for", Logger::Warning), 1);
    ASSERT_TRUE(cloud().waitFor([&] { return count("dpdevicelist") == 250; }, 120000));
}

TEST_F(DeviceListTest, FullListIsReadDirectly) {
    const QByteArray reply = R"({"result":0,"body":{
        "owner_dids":[{"bi":{"did":"O1","hw_ver":"h1","sw_ver":"s1","net_quality":3,"time_zone":"UTC+8",
                             "local_slat":"x"},
                       "onoff_line":2,"model_code":"MC","name":"owned","model_name":"Cam","owner_uid":"u",
                       "share_state":1,"last_onlinems":1700000000123,"ties":4,"owner_account":"acc"}],
        "admin_dids":[{"bi":{"did":"A1"}}],
        "share_dids":[{"bi":{"did":"S1"},"onoff_line":"2"}]}})";
    QMetaObject::invokeMethod(sdk(), "deviceListCallback", Qt::DirectConnection, Q_ARG(QByteArray, reply));
    QCoreApplication::processEvents();
    ASSERT_EQ(found_.size(), 3u);
    EXPECT_EQ(found_[0].did, "O1");
    EXPECT_EQ(found_[1].did, "S1");
    EXPECT_EQ(found_[2].did, "A1");
    const QorvDeviceParam& o = found_[0];
    EXPECT_EQ(o.hwVer, "h1");
    EXPECT_EQ(o.swVer, "s1");
    EXPECT_EQ(o.netQuality, 3);
    EXPECT_EQ(o.timeZone, "UTC+8");
    EXPECT_EQ(o.localSlat, "x");
    EXPECT_EQ(o.onoffLine, 2);
    EXPECT_EQ(o.modelCode, "MC");
    EXPECT_EQ(o.name, "owned");
    EXPECT_EQ(o.modelName, "Cam");
    EXPECT_EQ(o.ownerUid, "u");
    EXPECT_EQ(o.shareState, 1);
    EXPECT_EQ(o.lastOnlineMs, 1700000000123ull);
    EXPECT_EQ(o.ties, 4);
    EXPECT_EQ(o.ownerAccount, "acc");
    // Members missing from a reply read as empty or 0, not the defaults.
    EXPECT_EQ(found_[2].onoffLine, 0);
    EXPECT_EQ(found_[1].onoffLine, 0);  // given as text

    found_.clear();
    QMetaObject::invokeMethod(sdk(), "deviceListCallback", Qt::DirectConnection,
                              Q_ARG(QByteArray, QByteArray(R"({"result":3,"body":{"owner_dids":[{"bi":{"did":"X"}}]}})")));
    QMetaObject::invokeMethod(sdk(), "deviceListCallback", Qt::DirectConnection, Q_ARG(QByteArray, QByteArray("[]")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(found_.empty());
}

}  // namespace
