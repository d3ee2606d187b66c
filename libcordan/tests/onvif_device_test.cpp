// The ONVIF device facade against the fake camera: the reply check (network
// errors, Faults with status 200, cut-off and empty replies, snapshots), the
// queries of the service addresses, profiles, stream address and device
// information, the picture readings, and the built-in account from the
// settings.
#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QSignalSpy>

#include "onvif/onvifdefaults.h"
#include "onvif/onvifnetconfig.h"
#include "onvif/onvifrequest.h"
#include "onvif/onvifsoap.h"
#include "onvif/onvifvideo.h"
#include "onvif_camera.h"
#include "onvif_replies.h"

using fake_onvif::FaultScript;
using onvif_test::CameraTest;
using onvif_test::requestsOf;

namespace {

// The defaults every facade of this program starts with.
const std::map<std::string, std::string> kDefaults = {
    {"onvif_default_user", "installer"},
    {"onvif_default_password", "Def-pw<&>9"},
    {"onvif_default_time_zone", "EST5"},
    {"onvif_default_dns", "9.9.9.9"},
};

class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { onvif_test::installSettings(kDefaults); }
};

[[maybe_unused]] auto* const kSettings = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

class OnvifDeviceTest : public CameraTest {
protected:
    // A finished reply of the camera to GetProfiles, for the reply check.
    QNetworkReply* profilesReply(int timeout = 1500) {
        return device_->request()->post(base() + "/onvif/Media",
                                        OnvifSoap::securedRequest("GetProfiles", kUser, kPassword), timeout);
    }
};

struct Spies {
    explicit Spies(OnvifDevice* d) : errors(d, &OnvifDevice::receiveError), data(d, &OnvifDevice::receiveData) {}
    QSignalSpy errors;
    QSignalSpy data;
};

}  // namespace

TEST_F(OnvifDeviceTest, TheReplyCheck) {
    QByteArray data;
    {
        Spies spies(device_.get());
        EXPECT_FALSE(device_->checkData(nullptr, data, "x"));
        EXPECT_EQ(spies.errors.count() + spies.data.count(), 0);
    }
    {
        // A good reply: true, its bytes once as data.
        Spies spies(device_.get());
        EXPECT_TRUE(device_->checkData(profilesReply(), data, "获取媒体文件"));
        EXPECT_TRUE(data.contains("GetProfilesResponse"));
        ASSERT_EQ(spies.data.count(), 1);
        EXPECT_EQ(spies.data[0][0].toByteArray(), data);
        EXPECT_EQ(spies.errors.count(), 0);
    }
    {
        // A network error (a Fault with status 500): one error text, no data.
        camera_->setFault("GetProfiles", {500, "ter:ActionFailed", "busy"});
        Spies spies(device_.get());
        EXPECT_FALSE(device_->checkData(profilesReply(), data, "获取媒体文件"));
        EXPECT_EQ(spies.data.count(), 0);
        ASSERT_EQ(spies.errors.count(), 1);
        const QString text = spies.errors[0][0].toString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("获取媒体文件 -> 错误标识: %1  错误信息: ")
                                        .arg(int(QNetworkReply::InternalServerError))))
            << text.toStdString();
    }
    {
        // A Fault with status 200 is a failure too, with its reason.
        camera_->setFault("GetProfiles", {200, "ter:InvalidArgVal", "no such profile"});
        Spies spies(device_.get());
        EXPECT_FALSE(device_->checkData(profilesReply(), data, "获取媒体文件"));
        EXPECT_EQ(spies.data.count(), 0);
        ASSERT_EQ(spies.errors.count(), 1);
        EXPECT_EQ(spies.errors[0][0].toString(),
                  QStringLiteral("获取媒体文件 -> 错误标识: ter:InvalidArgVal  错误信息: no such profile"));
    }
    camera_->clearScripts();
    {
        // The snapshot's flag passes the bytes without showing them.
        Spies spies(device_.get());
        EXPECT_TRUE(device_->checkData(profilesReply(), data, "收到截图"));
        EXPECT_FALSE(data.isEmpty());
        EXPECT_EQ(spies.data.count() + spies.errors.count(), 0);
    }
    {
        // An empty body, and a reply cut off by the time-out: false, silently.
        camera_->setReply("GetProfiles", "");
        Spies spies(device_.get());
        EXPECT_FALSE(device_->checkData(profilesReply(), data, "获取媒体文件"));
        camera_->clearScripts();
        camera_->setStall("GetProfiles");
        EXPECT_FALSE(device_->checkData(profilesReply(200), data, "获取媒体文件"));
        EXPECT_TRUE(data.isEmpty());
        EXPECT_EQ(spies.data.count() + spies.errors.count(), 0);
    }
}

TEST_F(OnvifDeviceTest, ServicesGiveTheFourAddresses) {
    EXPECT_TRUE(device_->getServices());
    EXPECT_EQ(device_->getMediaAddr(), base() + "/onvif/Media");
    EXPECT_EQ(device_->getPtzAddr(), base() + "/onvif/PTZ");
    EXPECT_EQ(device_->getImagingAddr(), base() + "/onvif/Imaging");
    EXPECT_EQ(device_->getEventAddr(), base() + "/onvif/Events");
    const auto sent = requestsOf(*camera_, "GetServices");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].tokenOk);
    EXPECT_EQ(sent[0].soap.argument("IncludeCapability"), "true");

    // One more XAddr than Namespace: nothing can be paired, all four empty.
    camera_->setReply("GetServices",
                      fake_onvif::envelope("<tds:GetServicesResponse><tds:Service><tds:Namespace>"
                                           "http://www.onvif.org/ver10/media/wsdl</tds:Namespace><tds:XAddr>"
                                           "http://h/onvif/Media</tds:XAddr><tds:XAddr>http://h/onvif/PTZ</tds:XAddr>"
                                           "</tds:Service></tds:GetServicesResponse>"));
    EXPECT_TRUE(device_->getServices());
    EXPECT_TRUE(device_->getMediaAddr().isEmpty());
    EXPECT_TRUE(device_->getPtzAddr().isEmpty());
    EXPECT_TRUE(device_->getImagingAddr().isEmpty());
    EXPECT_TRUE(device_->getEventAddr().isEmpty());
}

TEST_F(OnvifDeviceTest, CapabilitiesWithoutPtzLeaveNoPtzAddress) {
    ASSERT_TRUE(device_->getServices());
    camera_->updateState([](fake_onvif::CameraState& s) { s.ptzService = false; });
    EXPECT_TRUE(device_->getCapabilities());
    EXPECT_EQ(device_->getMediaAddr(), base() + "/onvif/Media");
    EXPECT_TRUE(device_->getPtzAddr().isEmpty());
    // Sent without an account: cameras answer it before one is known.
    EXPECT_FALSE(requestsOf(*camera_, "GetCapabilities").at(0).soap.token.present);

    camera_->clearRequests();
    EXPECT_FALSE(device_->ptzControl(3, "Profile_1", 0.5, 0, 0));
    EXPECT_FALSE(device_->ptzPreset(0, "Profile_1", "1"));
    EXPECT_TRUE(device_->getPresets("Profile_1").isEmpty());
    EXPECT_EQ(camera_->requestCount(), 0u);
}

TEST_F(OnvifDeviceTest, ProfilesKeepDocumentOrderAndTheFirstToken) {
    EXPECT_TRUE(device_->getProfiles().isEmpty());  // no media address yet: nothing sent
    EXPECT_EQ(camera_->requestCount(), 0u);
    camera_->updateState([](fake_onvif::CameraState& s) {
        s.profiles = {{"main_0", "main", 2560}, {"sub_1", "sub", 640}, {"third_2", "third", 320}};
    });
    ASSERT_TRUE(device_->getServices());
    const QList<OnvifProfileInfo> profiles = device_->getProfiles();
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles[0].token, "main_0");
    EXPECT_EQ(profiles[1].token, "sub_1");
    EXPECT_EQ(profiles[2].token, "third_2");
    EXPECT_EQ(profiles[2].name, "third");
    EXPECT_EQ(profiles[0].xMin, -1);
    EXPECT_EQ(profiles[0].yMax, 0.5);
    EXPECT_EQ(profiles[0].zMax, 1);
}

TEST_F(OnvifDeviceTest, AFailingStreamUriKeepsThePreviousAddress) {
    EXPECT_TRUE(device_->getStreamUri("Profile_1").isEmpty());  // no media address: nothing sent
    EXPECT_EQ(camera_->requestCount(), 0u);
    ASSERT_TRUE(device_->getServices());
    camera_->setRtspUri("rtsp://127.0.0.1:8554/main?a=1&b=2");
    EXPECT_EQ(device_->getStreamUri("Profile_1"), "rtsp://127.0.0.1:8554/main?a=1&b=2");
    camera_->setFault("GetStreamUri", {500, "ter:InvalidArgVal", "no such profile"});
    EXPECT_EQ(device_->getStreamUri("Profile_2"), "rtsp://127.0.0.1:8554/main?a=1&b=2");
    const auto sent = requestsOf(*camera_, "GetStreamUri");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].soap.argument("ProfileToken"), "Profile_2");
}

TEST_F(OnvifDeviceTest, AFaultWithStatus200FailsAndKeepsEveryAddress) {
    ASSERT_TRUE(device_->getServices());
    camera_->setRtspUri("rtsp://127.0.0.1/one");
    ASSERT_EQ(device_->getStreamUri("Profile_1"), "rtsp://127.0.0.1/one");
    ASSERT_EQ(device_->getProfiles().size(), 2);

    camera_->setFault("*", {200, "ter:ActionFailed", "refused"});
    QSignalSpy errors(device_.get(), &OnvifDevice::receiveError);
    EXPECT_FALSE(device_->getServices());
    EXPECT_FALSE(device_->getCapabilities());
    EXPECT_TRUE(device_->getProfiles().isEmpty());
    EXPECT_EQ(device_->getStreamUri("Profile_2"), "rtsp://127.0.0.1/one");
    EXPECT_EQ(errors.count(), 4);
    EXPECT_EQ(device_->getMediaAddr(), base() + "/onvif/Media");
    EXPECT_EQ(device_->getPtzAddr(), base() + "/onvif/PTZ");
    EXPECT_EQ(device_->getImagingAddr(), base() + "/onvif/Imaging");
    EXPECT_EQ(device_->getEventAddr(), base() + "/onvif/Events");
}

TEST_F(OnvifDeviceTest, DeviceInformationIsStoredAndReturned) {
    fake_onvif::DeviceInformation info;
    info.model = "FK-<200>&co";
    camera_->setDeviceInformation(info);
    const OnvifDeviceInfo got = device_->getDeviceInfo();
    EXPECT_EQ(got.manufacturer, "Fakevendor");
    EXPECT_EQ(got.model, "FK-<200>&co");
    EXPECT_EQ(got.serialNumber, "FK100-0001");
    const auto sent = requestsOf(*camera_, "GetDeviceInformation");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].tokenOk);

    // A failed request keeps what was stored.
    camera_->setFault("GetDeviceInformation", {500, "ter:ActionFailed", "busy"});
    EXPECT_EQ(device_->getDeviceInfo().model, "FK-<200>&co");
}

TEST_F(OnvifDeviceTest, NoDeviceAddressSendsNothing) {
    OnvifDevice bare(network_.get());
    bare.setUserInfo(kUser, kPassword);
    EXPECT_FALSE(bare.getServices());
    EXPECT_FALSE(bare.getCapabilities());
    EXPECT_TRUE(bare.getDeviceInfo().model.isEmpty());
    EXPECT_EQ(camera_->requestCount(), 0u);
}

TEST_F(OnvifDeviceTest, TheBuiltInAccountComesFromTheSettings) {
    EXPECT_EQ(OnvifDefaults::userName(), "installer");
    EXPECT_EQ(OnvifNetConfig().dns, "9.9.9.9");
    camera_->setAccount("installer", "Def-pw<&>9");
    OnvifDevice fresh(network_.get());
    fresh.setOnvifAddr(deviceUrl());
    QSignalSpy sent(&fresh, &OnvifDevice::sendData);
    QSignalSpy errors(&fresh, &OnvifDevice::receiveError);
    QSignalSpy data(&fresh, &OnvifDevice::receiveData);
    EXPECT_TRUE(fresh.getServices());
    EXPECT_TRUE(requestsOf(*camera_, "GetServices").at(0).tokenOk);
    // The token carries a digest of the password, never the password.
    for (const QSignalSpy* spy : {&sent, &errors, &data})
        for (const auto& args : *spy)
            for (const QVariant& v : args) EXPECT_FALSE(v.toString().contains("Def-pw")) << v.toString().toStdString();
    // The zone written before the camera's own is known.
    EXPECT_TRUE(fresh.setDateTime(QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6), Qt::UTC)));
    EXPECT_EQ(camera_->state().clock.timeZone, "EST5");
}

TEST_F(OnvifDeviceTest, VideoSourcesAndThePictureRecord) {
    OnvifVideo* video = device_->findChild<OnvifVideo*>();
    ASSERT_NE(video, nullptr);
    OnvifImageSetting record;
    record.brightness = 7;
    record.sharpnessMax = 9;
    // No addresses yet: nothing sent, the record as it was.
    EXPECT_TRUE(device_->getVideoSources().isEmpty());
    device_->getImageOption("VideoSourceToken_1", record);
    device_->getImageSetting("VideoSourceToken_1", record);
    EXPECT_EQ(record.brightness, 7);
    EXPECT_EQ(record.sharpnessMax, 9);
    EXPECT_EQ(camera_->requestCount(), 0u);

    ASSERT_TRUE(device_->getServices());
    camera_->clearRequests();
    // Writing belongs to the settings component: this one sends nothing.
    EXPECT_FALSE(video->setImageSetting("VideoSourceToken_1", record));
    EXPECT_EQ(camera_->requestCount(), 0u);

    device_->getImageOption("VideoSourceToken_1", record);
    EXPECT_EQ(record.sharpnessMax, 100);
    EXPECT_EQ(record.brightness, 7);  // values are not options
    device_->getImageSetting("VideoSourceToken_1", record);
    EXPECT_EQ(record.brightness, 50);
    EXPECT_EQ(requestsOf(*camera_, "GetOptions").at(0).soap.argument("VideoSourceToken"), "VideoSourceToken_1");

    camera_->updateState([](fake_onvif::CameraState& s) { s.videoSources = 0; });
    EXPECT_TRUE(device_->getVideoSources().isEmpty());
    // A refused reading keeps the record.
    camera_->setFault("GetImagingSettings", {200, "ter:ActionFailed", "busy"});
    record.brightness = 3;
    device_->getImageSetting("VideoSourceToken_1", record);
    EXPECT_EQ(record.brightness, 3);
}
