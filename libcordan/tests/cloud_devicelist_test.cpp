// The account's paged device list against the fake cloud, with the agent
// session made ready through the fake agent: paging and its end, one online
// query per device, failures, and the full list read directly (the
// asynchronous list has a program of its own). Requests meet in Qt's
// network layer: no tsan label.
#include <gtest/gtest.h>

#include <QMetaObject>

#include "cloud/devicelistfixture.h"

namespace {

using cloudtest::devices;
using cloudtest::DeviceListTest;

// Even an account with no devices costs one page request, since row 0 expects one page. 50 devices
// fill page 1 exactly and page 2 is not asked; the 51st device makes it two.
TEST_F(DeviceListTest, PagesOf50AndOneOnlineQueryPerDevice) {
    struct Row {
        int devices;
        size_t pages;
    };
    for (const Row& row : {Row{0, 1}, Row{50, 1}, Row{51, 2}}) {
        SCOPED_TRACE(row.devices);
        // The SDK and the fake cloud live on from row to row, so the request counts below hold for
        // one row only if the records are cleared first.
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
            // Numbering starts at QV1000, so 51 devices end at QV1050, the one device on page 2.
            EXPECT_EQ(list.last().did, QString("QV%1").arg(1000 + row.devices - 1));
            EXPECT_EQ(list.last().onoffLine, 2);
            EXPECT_FALSE(list.last().name.isEmpty());
            EXPECT_FALSE(list.last().modelCode.isEmpty());
            EXPECT_GT(list.last().foundTick, 0u);
            EXPECT_TRUE(list.last().swVer.isEmpty());
        }
    }
}

// 120 devices make three pages. Page 1 adds its 50 records, page 2 answers 55, and that code
// becomes the return value while the 50 records stay in the caller's list.
TEST_F(DeviceListTest, FailedPageKeepsEarlierPagesAndStops) {
    cloud().setDevices(devices(120));
    cloud().failDevicePage(2, 55);
    QList<QorvDeviceParam> list;
    EXPECT_EQ(sdk()->httpGetDevices(list), 55);
    EXPECT_EQ(list.size(), 50);
    EXPECT_EQ(count("dpdevicelist"), 2u);  // page 3 never asked
}

// A missing data point or a timed-out query leaves onoffLine at 0 here and does not fail the call.
// The asynchronous list differs: there the record of a failed query keeps 1.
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

    // 77 is a value no query yields, so it shows that a failed query leaves the caller's variable
    // untouched.
    int online = 77;
    EXPECT_EQ(sdk()->getDevOnline("QV1001", online), -1);
    EXPECT_EQ(online, 77);
    EXPECT_EQ(sdk()->getDevOnline("QV1002", online), 0);
    EXPECT_EQ(online, 2);
    // The last recorded query is the one for QV1002, which asks for data point 19 alone.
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

// The call appends and never clears the list it is given, so a caller reusing a list gets each
// device again: 3 + 3 = 6, with index 3 repeating index 0.
TEST_F(DeviceListTest, TwoCallsAppendTwice) {
    cloud().setDevices(devices(3));
    QList<QorvDeviceParam> list;
    ASSERT_EQ(sdk()->httpGetDevices(list), 0);
    ASSERT_EQ(sdk()->httpGetDevices(list), 0);
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list[0].did, list[3].did);
}

// At 50 per page this total would mean 40,000,000,000 requests, and it does not fit in 32 bits.
// Page 1 brings two devices, page 2 none, and that ends the loop with success; a merely short page
// does not end it.
TEST_F(DeviceListTest, HugeTotalWithEmptyPagesEndsAtTheFirstEmptyPage) {
    cloud().setDevices(devices(2));
    cloud().setDeviceTotal(2000000000000LL);
    QList<QorvDeviceParam> list;
    ASSERT_EQ(sdk()->httpGetDevices(list), 0);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(count("dpdevicelist"), 2u);
}

TEST_F(DeviceListTest, FullListIsReadDirectly) {
    const QByteArray reply = R"({"result":0,"body":{
        "owner_dids":[{"bi":{"did":"O1","hw_ver":"h1","sw_ver":"s1","net_quality":3,"time_zone":"UTC+8",
                             "local_slat":"x"},
                       "onoff_line":2,"model_code":"MC","name":"owned","model_name":"Cam","owner_uid":"u",
                       "share_state":1,"last_onlinems":1700000000123,"ties":4,"owner_account":"acc"}],
        "admin_dids":[{"bi":{"did":"A1"}}],
        "share_dids":[{"bi":{"did":"S1"},"onoff_line":"2"}]}})";
    // The slot is found by its name at run time, so renaming it still compiles and shows up only
    // as missing records. The direct call runs on this thread, and processEvents then delivers
    // whatever was posted.
    QMetaObject::invokeMethod(sdk(), "deviceListCallback", Qt::DirectConnection, Q_ARG(QByteArray, reply));
    QCoreApplication::processEvents();
    ASSERT_EQ(found_.size(), 3u);
    // Records come out as owned, shared, admin, although the reply lists admin before shared.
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

    // Neither a non-zero result, even with a usable body, nor a top-level array may emit a record.
    // Clearing first keeps the three earlier records from hiding that.
    found_.clear();
    QMetaObject::invokeMethod(sdk(), "deviceListCallback", Qt::DirectConnection,
                              Q_ARG(QByteArray, QByteArray(R"({"result":3,"body":{"owner_dids":[{"bi":{"did":"X"}}]}})")));
    QMetaObject::invokeMethod(sdk(), "deviceListCallback", Qt::DirectConnection, Q_ARG(QByteArray, QByteArray("[]")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(found_.empty());
}

}  // namespace
