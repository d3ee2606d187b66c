// PTZ and presets through the fake agent, data points to the fake cloud
// (time sync among them), and talk audio posts. The device blocks this
// thread while HttpHelper's thread posts: no tsan label.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <ctime>

#include "cloud/devicefixture.h"

namespace {

using cloudtest::CloudDeviceFixture;
using cloudtest::scriptedResult;
using fake_agent::RouteScript;


class PtzDpTest : public CloudDeviceFixture {
protected:
    void SetUp() override {
        CloudDeviceFixture::SetUp();
        connectDevice();
        a().clearRecords();
    }
    // A logged-in account at a fake cloud, for the data points.
    void loginToCloud() {
        cloud_ = std::make_unique<cloudtest::CloudUnderTest>();
        cloud_->cloud->addAccount("13800138000", "pw", "dp-user");
        sdk()->setHttpUrl("127.0.0.1");
        ASSERT_EQ(sdk()->login("13800138000", {}, "pw", 86, "en"), 0);
        ASSERT_FALSE(sdk()->getAccessToken().isEmpty());
        cloud_->cloud->clearRecords();
    }
    std::vector<QJsonObject> dpSets() {
        std::vector<QJsonObject> out;
        for (const auto& r : cloud_->cloud->requests("dpset"))
            out.push_back(QJsonDocument::fromJson(cloudtest::toQt(r.body)).object());
        return out;
    }
    std::unique_ptr<cloudtest::CloudUnderTest> cloud_;
};

TEST_F(PtzDpTest, DirectionsAndLensBySendingTheirFunctionCodes) {
    const int codes[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 22, 21, 23, 24};
    for (int command = 0; command <= 12; ++command) {
        SCOPED_TRACE(command);
        ASSERT_EQ(dev().ptzControl(3, WyvPtzCommand(command), 99, 0), Success);
        const QJsonObject req = lastSent("connptzctrl");
        EXPECT_EQ(req.value("func_code").toInt(), codes[command]);
        EXPECT_EQ(req.value("channel").toInt(), 3);
    }
    EXPECT_EQ(a().requests("connptzctrl").size(), 13u);
    for (int command : {13, 14, 19, 40, -1}) EXPECT_EQ(dev().ptzControl(0, WyvPtzCommand(command), 0, 0), Success);
    EXPECT_EQ(a().requests().size(), 13u);

    cloudtest::CloudLog log;
    a().scriptOnce("connptzctrl", scriptedResult(49));
    EXPECT_EQ(dev().ptzControl(0, PtzUp, 0, 0), Failed);
    EXPECT_EQ(log.count("cam-1 --> ptz ctrl cmd 1 err 49", Logger::Error), 1);
}

TEST_F(PtzDpTest, PresetsByNameThroughTheList) {
    ASSERT_EQ(dev().ptzControl(0, PtzAddPreset, 0, 3), Success);
    const QJsonObject add = lastSent("connpspadd");
    EXPECT_EQ(add.value("psp_name").toString(), "3");
    EXPECT_TRUE(add.value("is_def").isBool() && add.value("is_def").toBool());
    EXPECT_EQ(add.value("psp_id").toInt(), -1);
    a().setPresets(kDid, {{"3", 41}, {"8", 42}});

    a().clearRecords();
    ASSERT_EQ(dev().ptzControl(0, PtzCallPreset, 0, 3), Success);
    EXPECT_EQ(routes(), (std::vector<std::string>{"connpsplist", "connpspcall"}));
    EXPECT_EQ(lastSent("connpspcall").value("psp_id").toInt(), 41);
    EXPECT_EQ(a().camera(kDid).lastCalledPreset, 41);

    ASSERT_EQ(dev().ptzControl(0, PtzDeletePreset, 0, 8), Success);
    EXPECT_EQ(lastSent("connpspdel").value("psp_id").toInt(), 42);
    EXPECT_EQ(a().camera(kDid).presets, (std::map<std::string, int>{{"3", 41}}));

    // A preset the camera does not list: nothing sent, and no success.
    cloudtest::CloudLog log;
    a().clearRecords();
    EXPECT_EQ(dev().ptzControl(0, PtzCallPreset, 0, 8), Failed);
    EXPECT_EQ(dev().ptzControl(0, PtzDeletePreset, 0, 9), Failed);
    EXPECT_EQ(routes(), (std::vector<std::string>{"connpsplist", "connpsplist"}));
    EXPECT_EQ(log.count("cam-1 --> preset 8 not listed", Logger::Error), 1);
    // The list itself refused.
    a().scriptOnce("connpsplist", scriptedResult(15100));
    EXPECT_EQ(dev().ptzControl(0, PtzCallPreset, 0, 3), Failed);
    EXPECT_EQ(log.count("cam-1 --> ptz ctrl cmd 18 err 15100", Logger::Error), 1);
}

TEST_F(PtzDpTest, CentreIsADataPointAtTheCloud) {
    loginToCloud();
    ASSERT_EQ(dev().ptzControl(0, PtzCenter, 0, 0), Success);
    EXPECT_TRUE(a().requests().empty());
    const auto sets = dpSets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].value("access_token").toString(), sdk()->getAccessToken());
    const QJsonObject dpcmd = sets[0].value("dpcmd").toObject();
    EXPECT_EQ(dpcmd.value("t").toInt(), 1);
    EXPECT_EQ(dpcmd.value("did").toString(), "cam-1");
    EXPECT_EQ(dpcmd.value("dpv_count").toInt(), 1);
    const QJsonArray dps = dpcmd.value("dps").toArray();
    ASSERT_EQ(dps.size(), 1);
    EXPECT_EQ(dps[0].toObject().value("dp_id").toInt(), 2506);
    EXPECT_EQ(dps[0].toObject().value("val_int64").toInt(), 1);
    EXPECT_EQ(dps[0].toObject().value("dp_type").toInt(), 1);
    EXPECT_EQ(dps[0].toObject().value("dp_chan").toInt(-1), 0);

    cloudtest::CloudLog log;
    cloud_->cloud->scriptOnce("dpset", scriptedResult(401));
    EXPECT_EQ(dev().ptzControl(0, PtzCenter, 0, 0), Failed);
    EXPECT_EQ(log.count("cam-1 --> dp set reply 401", Logger::Error), 1);
}

// The process's time zone, for the clock data points.
struct TimeZone {
    explicit TimeZone(const char* tz) : saved(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~TimeZone() {
        if (had) qputenv("TZ", saved);
        else qunsetenv("TZ");
        tzset();
    }
    QByteArray saved;
    bool had;
};

TEST_F(PtzDpTest, TimeSyncSendsZoneAndClock) {
    loginToCloud();
    struct Row {
        const char* tz;
        int minutes;
    };
    for (const Row& row : {Row{"XST-8", 480}, Row{"YST+5", -300}, Row{"ZST-5:30", 330}}) {
        SCOPED_TRACE(row.tz);
        TimeZone zone(row.tz);
        cloud_->cloud->clearRecords();
        ASSERT_EQ(dev().syncDeviceTime(), Success);
        const auto sets = dpSets();
        ASSERT_EQ(sets.size(), 1u);
        const QJsonArray dps = sets[0].value("dpcmd").toObject().value("dps").toArray();
        ASSERT_EQ(dps.size(), 2);
        EXPECT_EQ(dps[0].toObject().value("dp_id").toInt(), 61);
        EXPECT_EQ(dps[0].toObject().value("val_int64").toInt(), row.minutes);
        EXPECT_EQ(dps[1].toObject().value("dp_id").toInt(), 63);
        EXPECT_NEAR(dps[1].toObject().value("val_int64").toDouble(), double(QDateTime::currentMSecsSinceEpoch()),
                    60000.0);
    }
    cloudtest::CloudLog log;
    cloud_->cloud->scriptOnce("dpset", scriptedResult(401));
    EXPECT_EQ(dev().syncDeviceTime(), Failed);
    EXPECT_EQ(log.count("cam-1 --> sync device time 401", Logger::Error), 1);
}

TEST_F(PtzDpTest, DataPointsWithoutARegionGoNowhere) {
    sdk()->setHttpUrl(QString());
    cloudtest::CloudLog log;
    EXPECT_EQ(dev().syncDeviceTime(), Failed);
    EXPECT_TRUE(a().requests().empty());
    EXPECT_EQ(log.count("cam-1 --> dp set request ret -99", Logger::Error), 1);
}

TEST_F(PtzDpTest, TalkPacketsCountOnThroughFailures) {
    ASSERT_EQ(dev().startTalk(0), Success);
    EXPECT_EQ(a().camera(kDid).talk, std::set<int>{0});
    const QByteArray frames[] = {QByteArray("\x01\x02\x03", 3), QByteArray(320, '\x7f'), QByteArray("\0x", 2)};
    for (const QByteArray& f : frames) {
        QByteArray copy = f;
        ASSERT_EQ(dev().sendTalkData(0, copy.data(), copy.size()), Success);
    }
    a().scriptOnce("writeavdata", scriptedResult(15100));
    QByteArray late("late");
    EXPECT_EQ(dev().sendTalkData(0, late.data(), late.size()), Failed);
    EXPECT_EQ(dev().sendTalkData(0, late.data(), late.size()), Success);
    const auto posts = sent("writeavdata");
    ASSERT_EQ(posts.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(posts[i].value("session_id").toString().toStdString(), sid_);
        const QJsonObject av = posts[i].value("av").toObject();
        EXPECT_EQ(av.value("av_seq").toInt(-1), i);
        EXPECT_EQ(av.value("av_format").toInt(), 21);
        EXPECT_EQ(av.value("source").toInt(), 1);
        EXPECT_EQ(av.value("did").toString(), "cam-1");
        EXPECT_TRUE(av.value("iframe").isBool() && !av.value("iframe").toBool());
        EXPECT_EQ(av.value("av_channel").toInt(-1), 0);
        EXPECT_NEAR(av.value("timestamp_ms").toDouble(), double(QDateTime::currentMSecsSinceEpoch()), 60000.0);
        const QByteArray payload = QByteArray::fromBase64(av.value("payload").toString().toLatin1());
        EXPECT_EQ(payload, i < 3 ? frames[i] : late);
    }
    ASSERT_EQ(dev().stopTalk(0), Success);
    EXPECT_TRUE(a().camera(kDid).talk.empty());
    a().scriptOnce("conntalkbackplay", scriptedResult(49));
    EXPECT_EQ(dev().startTalk(0), Failed);
}

}  // namespace
