// System, network and time settings of an ONVIF camera against the fake:
// readings as "key:value" entries, the network record in four readings and
// written back step by step, the prefix and mask conversions, the camera's
// time in its own zone and the time written with it, and escaped values.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "onvif/onvifother.h"
#include "onvif_camera.h"

using fake_onvif::CameraState;
using onvif_test::CameraTest;
using onvif_test::requestsOf;

namespace {

// Runs on the base fixture's device_ and camera_. It adds a borrowed pointer to the settings
// object found among the device's QObject children, so nothing here deletes it and it is valid
// only as long as the device.
class OnvifOtherTest : public CameraTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the next line already searches device_. The
        // check after it is fatal, and gtest skips the test body after a fatal failure in SetUp,
        // so the tests use other_ without a null check.
        CameraTest::SetUp();
        other_ = device_->findChild<OnvifOther*>();
        ASSERT_NE(other_, nullptr);
    }
    OnvifOther* other_ = nullptr;
};

}  // namespace

// One entry is the key, a colon and the value. Several entries of one reading are joined by two
// spaces, as in "Name:HTTP  Port:80". The text is compared whole, so the order of the keys counts
// too.
TEST_F(OnvifOtherTest, ReadingsAreKeyValueEntries) {
    EXPECT_EQ(other_->getHostName(), "Name:cam01");
    EXPECT_EQ(other_->getGateway(), "IPv4Address:192.168.1.1");
    EXPECT_EQ(other_->getNtp(), "DNSname:pool.ntp.org");
    EXPECT_EQ(device_->getNtp(), "DNSname:pool.ntp.org");
    EXPECT_EQ(other_->systemReboot(), "Message:Rebooting");
    EXPECT_EQ(other_->hardReset(), "Message:Resetting");
    EXPECT_EQ(other_->getProtocol(), "Name:HTTP  Port:80");
    EXPECT_EQ(other_->getZeroConfig(), "InterfaceToken:eth0  Enabled:false");
    EXPECT_TRUE(other_->setProtocol());

    camera_->updateState([](CameraState& s) {
        s.network.hostName.clear();
        s.network.searchDomain = "cams.example";
        s.network.dnsFromDhcp = true;
    });
    // An element that is there but empty keeps its key, so the reading is "Name:" and not an empty
    // string.
    EXPECT_EQ(other_->getHostName(), "Name:");
    EXPECT_EQ(other_->getDns(), "IPv4Address:192.168.1.1  SearchDomain:cams.example  FromDHCP:true");
    // Without an action, or without any key to look for, the result is empty.
    EXPECT_EQ(other_->requestValues("", "Name", "x", true, false), "");
    EXPECT_EQ(other_->requestValues("GetHostname", "", "x", true, false), "");

    // A camera that does not answer: an empty reading. A fault body is read
    // all the same and holds none of the keys.
    camera_->setFault("GetHostname", {500, "ter:ActionFailed", "busy"});
    // The spy is created right before the refused call, and its count is read before the stalled
    // one, so it covers exactly one request. The signal matters here: the reading "Name:" is the
    // same as for a camera with an empty name, so the text alone cannot tell a refusal.
    QSignalSpy errors(device_.get(), &OnvifDevice::receiveError);
    EXPECT_EQ(other_->getHostName(), "Name:");
    EXPECT_EQ(errors.count(), 1);
    camera_->setStall("GetNetworkDefaultGateway");
    // With no answer at all even the key is missing, unlike the refusal above.
    EXPECT_EQ(other_->getGateway(), "");
}

TEST_F(OnvifOtherTest, TheInterfaceReading) {
    const OnvifNetConfig nic = other_->getInterface();
    EXPECT_EQ(nic.name, "eth0");
    EXPECT_EQ(nic.hwAddress, "00:12:34:56:78:9a");  // colons of the value kept
    EXPECT_EQ(nic.ipAddress, "192.168.1.64");
    EXPECT_EQ(nic.dhcp, "false");
    EXPECT_EQ(nic.subnetMask, "255.255.255.0");  // not read here

    camera_->setFault("GetNetworkInterfaces", {500, "ter:ActionFailed", "busy"});
    // After a refusal the record holds its default values and not empty texts. The name "eth0"
    // equals what the camera reports, so the hardware and IP addresses are what show that nothing
    // was read.
    const OnvifNetConfig none = other_->getInterface();
    EXPECT_EQ(none.name, "eth0");
    EXPECT_EQ(none.hwAddress, "ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(none.ipAddress, "192.168.0.100");
}

TEST_F(OnvifOtherTest, TheNetworkRecordInFourReadings) {
    camera_->updateState([](CameraState& s) {
        s.network.searchDomain = "cams.example";
        s.network.dnsFromDhcp = true;
        s.network.dns = "10.1.2.3";
        s.network.prefixLength = 20;
    });
    // The record carries bare values: "cam01" here, where getHostName() gives "Name:cam01". The
    // prefix length 20 becomes a mask by filling 8 + 8 + 4 bits, and the four top bits of the
    // third octet are 128 + 64 + 32 + 16 = 240.
    const OnvifNetConfig c = device_->getNetConfig();
    EXPECT_EQ(c.hostName, "cam01");
    EXPECT_EQ(c.gateway, "192.168.1.1");
    EXPECT_EQ(c.dns, "10.1.2.3");
    EXPECT_EQ(c.dnsFromDhcp, "true");  // from FromDHCP, not the search domain
    EXPECT_EQ(c.name, "eth0");
    EXPECT_EQ(c.hwAddress, "00:12:34:56:78:9a");
    EXPECT_EQ(c.ipAddress, "192.168.1.64");
    EXPECT_EQ(c.dhcp, "false");
    EXPECT_EQ(c.subnetMask, "255.255.240.0");
    // One request for each of the four readings. Changing the fake's state directly does not count
    // as a request.
    EXPECT_EQ(camera_->requestCount(), 4u);

    // Refused throughout: host name and gateway empty, the rest as a new record.
    camera_->setFault("*", {500, "ter:ActionFailed", "busy"});
    const OnvifNetConfig none = device_->getNetConfig();
    EXPECT_EQ(none.hostName, "");
    EXPECT_EQ(none.gateway, "");
    EXPECT_EQ(none.dns, OnvifNetConfig().dns);
    EXPECT_EQ(none.ipAddress, "192.168.0.100");
    EXPECT_EQ(none.subnetMask, "255.255.255.0");
}

TEST(OnvifMasks, PrefixAndMask) {
    const struct {
        int prefix;
        const char* mask;
    } rows[] = {{8, "255.0.0.0"},       {16, "255.255.0.0"},       {24, "255.255.255.0"},   {20, "255.255.240.0"},
                {1, "128.0.0.0"},       {31, "255.255.255.254"},   {32, "255.255.255.255"}, {40, "255.255.255.255"},
                {0, "0.0.0.0"},         {-3, "0.0.0.0"}};
    // Prefixes outside 0 to 32 are clamped and not refused: 40 gives the mask of 32, and -3 gives
    // that of 0.
    for (const auto& r : rows) EXPECT_EQ(OnvifOther::prefixToMask(r.prefix), r.mask) << r.prefix;
    const struct {
        const char* mask;
        int prefix;
    } back[] = {{"255.255.255.0", 24}, {"255.255.240.0", 20}, {"0.0.0.0", 0},   {"255.255.255.255", 32},
                {"255.0.255.0", 8},    {"255.255.255", -1},   {"a.b.c.d", -1}, {"256.0.0.0", -1},
                {"", -1},              {"1..2.3", -1}};
    for (const auto& r : back) EXPECT_EQ(OnvifOther::maskToPrefix(r.mask), r.prefix) << r.mask;
}

TEST_F(OnvifOtherTest, SettingsAreStoredByTheCamera) {
    EXPECT_TRUE(other_->setHostName("lobby-cam"));
    EXPECT_TRUE(other_->setGateway("192.168.7.1"));
    EXPECT_TRUE(other_->setDns("192.168.7.53", "false"));
    EXPECT_TRUE(device_->setNtp("192.168.7.9", true));
    OnvifNetConfig nic;
    nic.ipAddress = "192.168.7.64";
    nic.subnetMask = "255.255.255.0";
    EXPECT_TRUE(other_->setInterface(nic));
    // A single copy of the state is taken after all the writes, so it also shows that no later
    // setting undid an earlier one.
    const CameraState s = camera_->state();
    EXPECT_EQ(s.network.hostName, "lobby-cam");
    EXPECT_EQ(s.network.gateway, "192.168.7.1");
    EXPECT_EQ(s.network.dns, "192.168.7.53");
    EXPECT_EQ(s.network.ntpType, "IPv4");
    EXPECT_EQ(s.network.ntpServer, "192.168.7.9");
    EXPECT_EQ(s.network.address, "192.168.7.64");
    EXPECT_EQ(s.network.prefixLength, 24);
    for (const auto& r : camera_->requests()) EXPECT_TRUE(r.tokenOk) << r.soap.action;

    // A refusal (no response element) is false; a mask that is not one sends nothing.
    EXPECT_FALSE(other_->setGateway("not-an-address"));
    // The refused gateway did reach the camera. Without clearing, that request would be counted
    // below, where the three-part mask must be stopped before sending.
    camera_->clearRequests();
    nic.subnetMask = "255.255.0";
    EXPECT_FALSE(other_->setInterface(nic));
    EXPECT_EQ(camera_->requestCount(), 0u);
    // A Fault with status 200 holds no response element either.
    camera_->setFault("SetHostname", {200, "ter:InvalidArgVal", "no"});
    EXPECT_FALSE(other_->setHostName("x"));
}

TEST_F(OnvifOtherTest, ValuesReachTheCameraIntact) {
    // The markup characters show whether values are escaped in the XML. The "%2 %1" shows whether
    // a value is mistaken for a QString::arg placeholder, which can happen when a text that
    // already holds inserted values goes through another arg() call.
    const QString odd = QStringLiteral("a<&>\"b' %2 %1");
    EXPECT_TRUE(other_->setHostName(odd));
    EXPECT_TRUE(device_->setNtp(odd));
    const CameraState s = camera_->state();
    EXPECT_EQ(s.network.hostName, odd.toStdString());
    EXPECT_EQ(s.network.ntpServer, odd.toStdString());
    EXPECT_EQ(s.network.ntpType, "DNS");
}

TEST_F(OnvifOtherTest, TheNetworkRecordIsWrittenStepByStep) {
    OnvifNetConfig c;
    c.hostName = "door-cam";
    c.gateway = "10.0.0.1";
    c.dns = "10.0.0.53";
    c.dnsFromDhcp = "false";
    c.ipAddress = "10.0.0.64";
    c.subnetMask = "255.255.252.0";
    EXPECT_TRUE(device_->setNetConfig(c));
    std::vector<std::string> order;
    for (const auto& r : camera_->requests()) order.push_back(r.soap.action);
    // The whole list is compared, so an extra request fails as well as a wrong order. The
    // interface comes last, which is why a refusal in an earlier step leaves the camera at its old
    // address.
    EXPECT_EQ(order, (std::vector<std::string>{"SetHostname", "SetNetworkDefaultGateway", "SetDNS",
                                               "SetNetworkInterfaces"}));
    EXPECT_EQ(camera_->state().network.prefixLength, 22);
    EXPECT_EQ(camera_->state().network.address, "10.0.0.64");

    // Any of the four texts empty: nothing is sent.
    camera_->clearRequests();
    OnvifNetConfig noGateway = c;
    noGateway.gateway.clear();
    EXPECT_FALSE(device_->setNetConfig(noGateway));
    EXPECT_EQ(camera_->requestCount(), 0u);

    // A refused step stops the rest: the address is not changed.
    camera_->setFault("SetHostname", {500, "ter:ActionFailed", "busy"});
    c.ipAddress = "10.0.9.9";
    EXPECT_FALSE(device_->setNetConfig(c));
    EXPECT_EQ(camera_->requestCount(), 1u);
    // Removes the scripted SetHostname fault. If it stayed, the next call would stop at the first
    // step again and never get to the gateway.
    camera_->clearScripts();
    camera_->clearRequests();
    c.gateway = "bad gateway";
    EXPECT_FALSE(device_->setNetConfig(c));
    EXPECT_EQ(requestsOf(*camera_, "SetNetworkInterfaces").size(), 0u);
    EXPECT_EQ(camera_->state().network.address, "10.0.0.64");
}

TEST_F(OnvifOtherTest, TheCameraTimeInItsOwnZone) {
    const struct {
        const char* zone;
        const char* expected;
    } rows[] = {
        {"CST-8", "2024-05-06 07:07:06 CST-8"},
        {"GMT-08:00", "2024-05-06 07:07:06 GMT-08:00"},
        {"EST5", "2024-05-05 18:07:06 EST5"},
        {"UTC0", "2024-05-05 23:07:06 UTC0"},
        // Summer time by the zone's own rule (CEST from the last Sunday of March).
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-05-06 01:07:06 CET-1CEST,M3.5.0,M10.5.0/3"},
    };
    // The camera's UTC time is the same in each row, 2024-05-05 23:07:06, and only the zone
    // changes. POSIX offsets count westwards: CST-8 is eight hours ahead, giving 07:07:06 on the
    // 6th, and EST5 is five behind, giving 18:07:06 on the 5th. CET-1CEST is in summer time in
    // May, so two hours are added.
    for (const auto& r : rows) {
        camera_->updateState([&](CameraState& s) { s.clock.timeZone = r.zone; });
        EXPECT_EQ(device_->getDateTime().toStdString(), r.expected) << r.zone;
    }
    // The zone just read is written back with the next time.
    EXPECT_TRUE(device_->setDateTime(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC)));
    EXPECT_EQ(camera_->state().clock.timeZone, "CET-1CEST,M3.5.0,M10.5.0/3");

    // Without a zone, and with one that is not a POSIX zone: the raw reading
    // (of the time just written).
    camera_->updateState([](CameraState& s) { s.clock.timeZone.clear(); });
    // The raw reading keeps the tag prefixes and does not pad the numbers. An empty zone adds no
    // tt:TZ entry, while a zone name that cannot be applied is shown at the end, as the next
    // reading expects.
    EXPECT_EQ(device_->getDateTime().toStdString(), "tt:Year:2030  tt:Month:1  tt:Day:2  tt:Hour:3  tt:Minute:4  tt:Second:5");
    camera_->updateState([](CameraState& s) { s.clock.timeZone = "Asia/Shanghai"; });
    EXPECT_EQ(device_->getDateTime().toStdString(),
              "tt:Year:2030  tt:Month:1  tt:Day:2  tt:Hour:3  tt:Minute:4  tt:Second:5  tt:TZ:Asia/Shanghai");
}

TEST_F(OnvifOtherTest, TheTimeIsWrittenWithTheCameraZone) {
    camera_->updateState([](CameraState& s) { s.clock.timeZone = "EST5EDT,M3.2.0,M11.1.0"; });
    // This reading is what gives the device the zone it sends below. It is fatal because the zone
    // checks mean nothing without it.
    ASSERT_FALSE(device_->getDateTime().isEmpty());
    EXPECT_TRUE(device_->setDateTime(QDateTime(QDate(2031, 12, 24), QTime(17, 8, 9), Qt::UTC)));
    CameraState s = camera_->state();
    EXPECT_EQ(s.clock.dateTimeType, "Manual");
    EXPECT_EQ(s.clock.timeZone, "EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(s.clock.year, 2031);
    EXPECT_EQ(s.clock.month, 12);
    EXPECT_EQ(s.clock.day, 24);
    // The hour is stored as passed, in UTC, and not moved by the five hours of the zone.
    EXPECT_EQ(s.clock.hour, 17);
    EXPECT_EQ(s.clock.minute, 8);
    EXPECT_EQ(s.clock.second, 9);
    const auto manual = requestsOf(*camera_, "SetSystemDateAndTime").back();
    EXPECT_EQ(manual.soap.argument("Month"), "12");
    EXPECT_EQ(manual.soap.argument("DaylightSavings"), "false");

    // With NTP: the zone, and no UTC fields.
    EXPECT_TRUE(device_->setDateTime(QDateTime(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC), true));
    s = camera_->state();
    EXPECT_EQ(s.clock.dateTimeType, "NTP");
    EXPECT_EQ(s.clock.timeZone, "EST5EDT,M3.2.0,M11.1.0");
    // The year passed was 2040. In NTP mode no time is sent, so the camera keeps 2031 from the
    // manual setting.
    EXPECT_EQ(s.clock.year, 2031);
    const auto ntp = requestsOf(*camera_, "SetSystemDateAndTime").back();
    EXPECT_EQ(ntp.soap.operation.find("UTCDateTime"), nullptr);
    EXPECT_EQ(ntp.soap.argument("TZ"), "EST5EDT,M3.2.0,M11.1.0");
}

TEST_F(OnvifOtherTest, PictureSettingsGoToTheImagingService) {
    // Picture settings go to the imaging service's own address, which the device learns from this
    // call.
    ASSERT_TRUE(device_->getServices());
    OnvifImageSetting s;
    s.brightness = 55.5;
    s.colorSaturation = 61;
    s.contrast = 0.125;
    s.sharpness = 33.333333;
    EXPECT_TRUE(device_->setImageSetting("VideoSourceToken_1", s));
    const auto sent = requestsOf(*camera_, "SetImagingSettings");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/onvif/Imaging");
    EXPECT_EQ(sent[0].soap.argument("VideoSourceToken"), "VideoSourceToken_1");
    EXPECT_EQ(sent[0].soap.argument("Brightness"), "55.5");
    EXPECT_EQ(sent[0].soap.argument("Contrast"), "0.125");
    // Numbers are written with six significant digits, so 33.333333 is sent as 33.3333, while 55.5
    // and 0.125 fit unchanged.
    EXPECT_EQ(sent[0].soap.argument("Sharpness"), "33.3333");
    EXPECT_EQ(sent[0].soap.argument("ForcePersistence"), "true");
    EXPECT_DOUBLE_EQ(camera_->state().imaging.brightness, 55.5);

    // Out of the camera's range: refused.
    s.brightness = 500;
    EXPECT_FALSE(device_->setImageSetting("VideoSourceToken_1", s));
}
