// The record a camera found by ONVIF discovery makes: its device service
// address as serial number, cut to the field, the ONVIF protocol with live
// video over RTSP, and the RTSP port of the setting onvif_rtsp_port, at
// which the device made from the record then plays from a real RTSP server.
#include <gtest/gtest.h>

#include <string>

#include "onvif/onvifdeviceimpl.h"
#include "onvif/onvifsearchrecord.h"
#include "onvif_camera.h"
#include "onvif_qt.h"
#include "rtsp_peer_process.h"

namespace {

// As the manager passes a device on: serialNumber is the service address.
OnvifDeviceInfo discovered(const QString& ip, const QString& serviceAddress) {
    OnvifDeviceInfo info;
    info.onvifAddr = serviceAddress;
    info.ip = ip;
    info.serialNumber = serviceAddress;
    return info;
}

}  // namespace

TEST(OnvifSearchRecord, TheFormEveryOnvifCameraHas) {
    onvif_test::installSettings({});
    OnvifDeviceInfo info =
        discovered(QStringLiteral("192.168.1.30"), QStringLiteral("http://192.168.1.30:8080/onvif/device_service"));
    info.model = QStringLiteral("FK-100");
    info.firmwareVersion = QStringLiteral("2.1");
    const WyvDevSrchUserData record = onvifSearchRecord(info);
    // 31 bytes and the zero: the address does not fit whole.
    EXPECT_EQ(std::string(record.serialNo), "http://192.168.1.30:8080/onvif/");
    EXPECT_STREQ(record.address, "192.168.1.30");
    EXPECT_STREQ(record.deviceModel, "FK-100");
    EXPECT_STREQ(record.softwareVersion, "2.1");
    EXPECT_EQ(record.searchSource, 16);
    EXPECT_EQ(record.cmdProtocol, 2);
    EXPECT_EQ(record.netProtocolSet, 7);
    EXPECT_EQ(record.rtspPort, 554);
    EXPECT_EQ(record.deviceType, WyvDeviceTypeIpc);
    EXPECT_EQ(record.channelNum, 1);
    EXPECT_EQ(record.streamCount, 2);
    EXPECT_EQ(record.foundAt, 0u);
}

TEST(OnvifSearchRecord, TheRtspPortIsTheSettingsWhenItIsAPort) {
    const struct {
        const char* setting;
        int port;
    } cases[] = {
        {"8554", 8554}, {"1", 1}, {"65535", 65535}, {"0", 554}, {"65536", 554}, {"-1", 554}, {"five", 554},
    };
    const OnvifDeviceInfo info =
        discovered(QStringLiteral("10.0.0.9"), QStringLiteral("http://10.0.0.9/onvif/device_service"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        onvif_test::installSettings({{"onvif_rtsp_port", c.setting}});
        EXPECT_EQ(onvifSearchRecord(info).rtspPort, c.port);
    }
    onvif_test::installSettings({});
}

TEST(OnvifSearchRecord, TheCamerasDevicePlaysAtTheSettingsPort) {
    onvif_test::app();
    rtsp_peer::Options options;
    options.auth = "digest";
    options.user = "admin";
    options.password = "pw-31";
    rtsp_peer::RtspPeer peer(options);
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;
    onvif_test::installSettings({{"onvif_rtsp_port", std::to_string(peer.port())}});
    const WyvDevSrchUserData record = onvifSearchRecord(
        discovered(QStringLiteral("127.0.0.1"), QStringLiteral("http://127.0.0.1:1/onvif/device_service")));
    onvif_test::installSettings({});

    OnvifDeviceImpl device(record.channelNum, record.streamCount);
    device.setUserData(record);
    device.setParam(QStringLiteral("127.0.0.1"), 0);
    device.setUserName(QStringLiteral("admin"));
    device.setPassword(QStringLiteral("pw-31"));
    EXPECT_EQ(device.connect(5, 0), Success);
    const QStringList urls = device.getRtspUrls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_TRUE(urls[0].contains(QStringLiteral("@127.0.0.1:%1/media/chn/1?").arg(peer.port()))) << urls[0].toStdString();
    EXPECT_EQ(rtsp_peer::ffprobeCodecs(urls[0].toStdString()), "h264\n");
}
