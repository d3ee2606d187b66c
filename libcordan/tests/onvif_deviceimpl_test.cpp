// OnvifDeviceImpl: the two RTSP addresses it builds, the operations that do
// nothing, and connect against GStreamer's RTSP server (tools/rtsp_peer) and
// a closed port; the addresses play with ffprobe under Basic and Digest.
#include <gtest/gtest.h>

#include <QTcpServer>

#include <chrono>
#include <memory>
#include <thread>

#include "core_common/wyvmessagepara.h"
#include "onvif/onvifdeviceimpl.h"
#include "onvif_qt.h"
#include "rtsp_peer_process.h"
#include "testsupport/wait.h"

namespace {

std::unique_ptr<OnvifDeviceImpl> device(const QString& ip, const QString& user, const QString& password, int rtspPort = 0) {
    auto d = std::make_unique<OnvifDeviceImpl>(1, 2);
    d->setParam(ip, 80);
    d->setUserName(user);
    d->setPassword(password);
    if (rtspPort > 0) {
        WyvDevSrchUserData record = d->getUserData();
        record.rtspPort = rtspPort;
        d->setUserData(record);
    }
    return d;
}

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace

TEST(OnvifDeviceUrls, TwoAddressesFromAccountAddressAndPort) {
    auto d = device("192.168.1.64", "admin", "");
    const QStringList urls = d->getRtspUrls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0], "rtsp://admin:@192.168.1.64:554/media/chn/1?transportmode=unicast&profile=Profile_1");
    EXPECT_EQ(urls[1], "rtsp://admin:@192.168.1.64:554/media/chn/2?transportmode=unicast&profile=Profile_2");

    auto four = std::make_unique<OnvifDeviceImpl>(1, 4);
    EXPECT_EQ(four->getRtspUrls().size(), 2);
    EXPECT_EQ(four->getLiveQueueCount(), 4);
    EXPECT_EQ(four->getVodAVQueue(0), nullptr);  // no playback queues

    // The account is encoded as every device kind encodes it.
    auto raw = device("10.0.0.5", "us er", "p@ss:w", 8554);
    EXPECT_EQ(raw->getRtspUrls()[0],
              "rtsp://us%20er:p%40ss%3Aw@10.0.0.5:8554/media/chn/1?transportmode=unicast&profile=Profile_1");
}

TEST(OnvifDeviceOps, StatusAndTheOperationsThatDoNothing) {
    auto d = device("127.0.0.1", "admin", "x");
    EXPECT_TRUE(d->isConnectable());
    d->disconnect();
    EXPECT_EQ(d->getConnectStatus(), StreamClosed);
    EXPECT_TRUE(d->isConnectable());

    unsigned playbackId = 77;
    EXPECT_EQ(d->vodStart(0, VodStartPara{}, playbackId), Success);
    EXPECT_EQ(playbackId, 77u);
    int month = 5;
    EXPECT_EQ(d->vodQueryMonth(0, VodQueryMonth{}, month, 100), Success);
    EXPECT_EQ(month, 5);
    QDateTime time = QDateTime::fromSecsSinceEpoch(1000);
    EXPECT_EQ(d->getDeviceTime(time), Success);
    EXPECT_EQ(time.toSecsSinceEpoch(), 1000);
    EXPECT_EQ(d->enableMediaTransmit(0, 0, true), Success);
    EXPECT_EQ(d->ptzControl(0, PtzUp, 1, 0), Success);
    EXPECT_EQ(d->rebootDevice(0), Success);
    EXPECT_EQ(d->vodSetSpeed(0, 1, 2), Success);

    bool called = false;
    EXPECT_EQ(d->upgradeFirmware(QByteArray(600, 'x'), [&](WyvUpgradeFirmwareStep, unsigned) { called = true; }, 0, 0, 0, 0),
              NotSupported);
    EXPECT_EQ(d->importConfigFile([&](int, WyvImportFileStep, unsigned) { called = true; }), NotSupported);
    EXPECT_EQ(d->importCustomFile([&](int, WyvImportFileStep, unsigned) { called = true; }), NotSupported);
    EXPECT_FALSE(called);
    EXPECT_EQ(d->getHandle(), nullptr);
}

TEST(OnvifDeviceConnect, AClosedPortIsAConnectTimeOut) {
    onvif_test::app();
    auto d = device("127.0.0.1", "admin", "x", closedPort());
    EXPECT_EQ(d->connect(2, 0), Failed);
    EXPECT_EQ(d->getConnectStatus(), ConnectTimeout);
    EXPECT_EQ(d->getHandle(), nullptr);
    EXPECT_TRUE(d->isConnectable());
}

class OnvifDeviceRtsp : public ::testing::TestWithParam<const char*> {};

TEST_P(OnvifDeviceRtsp, ConnectsAndBothAddressesPlay) {
    onvif_test::app();
    rtsp_peer::RtspPeer peer({GetParam(), "viewer", "s3cret", {}});
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;

    auto d = device("127.0.0.1", "viewer", "s3cret", peer.port());
    EXPECT_EQ(d->connect(5, 0), Success);
    EXPECT_EQ(d->getConnectStatus(), ConnectSucceed);
    EXPECT_FALSE(d->isConnectable());
    for (const QString& url : d->getRtspUrls()) EXPECT_EQ(rtsp_peer::ffprobeCodecs(url.toStdString()), "h264\n");

    auto wrong = device("127.0.0.1", "viewer", "guess", peer.port());
    EXPECT_EQ(rtsp_peer::ffprobeCodecs(wrong->getRtspUrls()[0].toStdString()), "");
    d->disconnect();
    EXPECT_EQ(d->getConnectStatus(), StreamClosed);
}

INSTANTIATE_TEST_SUITE_P(Auth, OnvifDeviceRtsp, ::testing::Values("basic", "digest"));

TEST(OnvifDeviceRtspEmptyPassword, AnEmptyPasswordPlays) {
    rtsp_peer::RtspPeer peer({"digest", "admin", "", {}});
    std::string why;
    ASSERT_TRUE(peer.start(&why)) << why;
    auto d = device("127.0.0.1", "admin", "", peer.port());
    EXPECT_EQ(rtsp_peer::ffprobeCodecs(d->getRtspUrls()[1].toStdString()), "h264\n");
}

// A camera that goes away while connected: the status turns offline after the
// watch's misses, and a connect to the camera that came back watches again.
TEST(OnvifDeviceWatch, ACameraThatGoesAwayTurnsOffline) {
    onvif_test::app();
    using ostrel::testsupport::waitUntil;
    auto peer = std::make_unique<rtsp_peer::RtspPeer>(rtsp_peer::Options{"none", "", "", {}, {}, 0});
    std::string why;
    ASSERT_TRUE(peer->start(&why)) << why;
    const int port = peer->port();
    auto d = device("127.0.0.1", "admin", "", port);
    d->setWatchParam(200, 3);
    ASSERT_EQ(d->connect(5, 0), Success);
    // Playing takes many intervals; the camera that answers stays online.
    EXPECT_EQ(rtsp_peer::ffprobeCodecs(d->getRtspUrls()[0].toStdString()), "h264\n");
    EXPECT_EQ(d->getConnectStatus(), ConnectSucceed);

    peer.reset();
    ASSERT_TRUE(waitUntil([&] { return d->getConnectStatus() == AbnormalDisconnect; }));
    EXPECT_TRUE(d->isConnectable());
    EXPECT_EQ(d->connect(1, 0), Failed);
    EXPECT_EQ(d->getConnectStatus(), ConnectTimeout);

    peer = std::make_unique<rtsp_peer::RtspPeer>(rtsp_peer::Options{"none", "", "", {}, {}, port});
    ASSERT_TRUE(peer->start(&why)) << why;
    ASSERT_EQ(d->connect(5, 0), Success);
    peer.reset();
    ASSERT_TRUE(waitUntil([&] { return d->getConnectStatus() == AbnormalDisconnect; })) << "watched again";

    // A disconnect ends the watch: its status stays.
    peer = std::make_unique<rtsp_peer::RtspPeer>(rtsp_peer::Options{"none", "", "", {}, {}, port});
    ASSERT_TRUE(peer->start(&why)) << why;
    ASSERT_EQ(d->connect(5, 0), Success);
    d->disconnect();
    peer.reset();
    // nothing more may follow: more than the watch's three misses.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(d->getConnectStatus(), StreamClosed);
}
