// The device manager page end to end in a network namespace of this
// program's own (made before any case runs): the fake search device
// answers from a peer namespace across a veth pair, and the real LAN front
// end, search worker and setup worker carry the page's requests. Refresh
// lists the camera, a double-click with the chooser adds it, the network
// overlay's OK reaches the fake as a LAN set with the typed values, and
// one-click setup gives it the lowest free address of the veth's subnet.
// The protocol libraries start once per process, so the road is one case.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <string>

#include "core_lan/wyvlannetsdk.h"
#include "fake_drevik_camera/fake_sadp_device.h"
#include "frmdevmgr_testing.h"
#include "ipaddress.h"
#include "ipc/ipcsearchworker.h"
#include "ipc/ipcsetupworker.h"
#include "support/chooseranswerer.h"
#include "support/isolatednet.h"
#include "testnet.h"
#include "testsupport/wait_qt.h"
#include "ui/frmdevmgr/frmnetconf.h"

namespace {

using ostrel::testsupport::waitUntilPumping;

// The program moves into a network namespace of its own before any case;
// it runs no child, so the child flag is never set.
const auto *const g_env =
    ::testing::AddGlobalTestEnvironment(new ostrel_test::IsolatedNetEnvironment("FRMDEVMGR_LAN_NO_CHILD"));

constexpr std::chrono::milliseconds kLanWait{60000};
constexpr uint32_t kSetEth = 0x1012100C;
const char kSerial[] = "SN-devmgr";

std::string answerText()
{
    return std::string("{\"DeviceType\":\"IPC\",\"SerialNo\":\"") + kSerial +
           "\",\"CloudID\":\"C1\",\"DeviceModel\":\"M1\",\"DeviceName\":\"cam\",\"DHCP\":0,"
           "\"Address\":\"10.83.0.2\",\"Submask\":\"255.255.255.0\",\"GateWay\":\"10.83.0.1\","
           "\"DNS\":\"10.83.0.1\",\"MAC\":\"00:11:22:33:44:56\",\"SoftwareVersion\":\"V1.12.55\","
           "\"ChannelNum\":1,\"StreamCount\":2,\"NetProtocolSet\":144,\"Status\":0}";
}

// The settings texts of every LAN set the fake received, in order.
std::vector<QJsonObject> lanSets(fake_drevik::FakeSadpDevice &fake)
{
    std::vector<QJsonObject> out;
    for (const fake_drevik::SadpReceived &r : fake.received()) {
        if (!r.headerDecoded || r.header.command != kSetEth) {
            continue;
        }
        // Raw frames are padded: the text ends at its first zero.
        QByteArray text(reinterpret_cast<const char *>(r.payload.data()), int(r.payload.size()));
        const int end = text.indexOf('\0');
        if (end >= 0) {
            text.truncate(end);
        }
        out.push_back(QJsonDocument::fromJson(text).object());
    }
    return out;
}

void expectLanSet(const QJsonObject &set, const char *ip, const char *gateway, const char *dns)
{
    EXPECT_EQ(set.value("IP").toString(), QString::fromLatin1(ip));
    EXPECT_EQ(set.value("Submask").toString(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(set.value("GateWay").toString(), QString::fromLatin1(gateway));
    EXPECT_EQ(set.value("DNS").toString(), QString::fromLatin1(dns));
    EXPECT_EQ(set.value("DHCP").toInt(-1), 0);
}

struct Finally {
    std::function<void()> run;
    ~Finally() { run(); }
};

class DevMgrOnTheLan : public devmgrtest::PageFixture
{
protected:
    QByteArray moreSettings() const override
    {
        std::ofstream(resolver().toStdString()) << "nameserver 10.83.0.53\n";
        return "free_ip_adapter = dmg0\nfree_ip_resolv_conf = " + resolver().toUtf8() + "\n";
    }
    QString resolver() const { return dir.filePath(QStringLiteral("resolv.conf")); }

    QTemporaryDir dir;
};

TEST_F(DevMgrOnTheLan, FindsAddsConfiguresAndReaddressesTheFakeCamera)
{
    if (!testnet::isolated()) {
        GTEST_SKIP() << "needs its own network namespace (root): " << ostrel_test::IsolatedNetEnvironment::why();
    }
    AppData::SearchOnceDelay = 500;
    AppData::LoginMethod = 0;
    AppData::EnableFactoryTest = 0;
    SystemConfig config;
    config.basic.EnableAutoSearch = false;
    AppData::setSystemConfig(config);

    // Ours 10.83.0.77; the peer holds the gateway .1 and the camera's .2.
    testnet::Peer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(testnet::vethPair("dmg0", "dmg0p", peer, "10.83.0.77/24", "10.83.0.1/24"));
    ASSERT_EQ(peer.sh("ip addr add 10.83.0.2/24 dev dmg0p"), 0);
    ASSERT_EQ(testnet::sh("ip route add default via 10.83.0.1 dev dmg0"), 0);
    fake_drevik::SadpDeviceOptions options;
    options.iface = "dmg0p";
    fake_drevik::FakeSadpDevice sadp(options);
    sadp.setSearchAnswer(true, answerText());
    std::string problem;
    peer.run([&] {
        if (!sadp.start(&problem)) {
            problem = "fake search device: " + problem;
        }
    });
    ASSERT_TRUE(problem.empty()) << problem;

    ASSERT_EQ(WyvLanNetSDK::Instance()->init(nullptr, 128, 1, 10, 100, 0, 3, 3, 5), Success);
    IPCSearchWorker *search = IPCSearchWorker::Instance();
    IPCSetupWorker setup;
    const Finally cleanup{[&] {
        setup.stop();
        search->stop();
        peer.run([&] { sadp.stop(); });
        WyvLanNetSDK::Instance()->release();
        testnet::sh("ip link del dmg0");
        ostrel_test::clearDeviceTables({QString::fromLatin1(kSerial)});
    }};
    search->start();
    setup.start();
    ASSERT_TRUE(waitUntilPumping([&] { return search->running.load(); }));

    // Refresh until the front end has the link up and the camera answers.
    click("btnOnlineDevice");
    const QString sn = QString::fromLatin1(kSerial);
    ASSERT_TRUE(waitUntilPumping(
        [&] {
            if (searchRows().contains(sn)) {
                return true;
            }
            if (searchTable()->isEnabled()) {
                click("btnSearch");
            }
            return false;
        },
        kLanWait));
    // The table is given back when the cycle's time is up.
    ASSERT_TRUE(waitUntilPumping([&] { return searchTable()->isEnabled(); }));

    // A double-click on the row and the chooser add it.
    ostrel_test::ChooserAnswerer chooser(QStringLiteral("Hall"));
    const QModelIndex address = searchTable()->model()->index(searchRows().indexOf(sn), SrchTableModel::ColAddress);
    // The second press of a double click is the one Qt reports as double.
    const QPoint at = searchTable()->visualRect(address).center();
    QTest::mouseClick(searchTable()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(searchTable()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(chooser.seen, 1);
    ASSERT_TRUE(IPCHelper::getDevice(DEV_LIST_ADDED, sn));
    EXPECT_EQ(addedRows(), QStringList{sn});
    EXPECT_FALSE(searchRows().contains(sn));

    // The network overlay of the added row, with typed values.
    auto *overlay = page->findChild<FrmNetConf *>();
    clickRowButton(sn, 1);
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->findChild<IPAddress *>(QStringLiteral("widgetIPAddr"))->getIP(), QStringLiteral("10.83.0.2"));
    const std::pair<const char *, const char *> typed[] = {{"widgetIPAddr", "10.83.0.50"},
                                                           {"widgetMask", "255.255.255.0"},
                                                           {"widgetGateway", "10.83.0.1"},
                                                           {"widgetDNS", "10.83.0.9"}};
    for (const auto &[name, ip] : typed) {
        overlay->findChild<IPAddress *>(QString::fromLatin1(name))->setIP(QString::fromLatin1(ip));
    }
    overlay->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    EXPECT_FALSE(overlay->isVisible());
    ASSERT_TRUE(waitUntilPumping([&] { return lanSets(sadp).size() == 1; }, kLanWait));
    expectLanSet(lanSets(sadp).front(), "10.83.0.50", "10.83.0.1", "10.83.0.9");

    // One-click setup: the lowest address nobody answers on.
    tickAdded(sn);
    click("btnOneClickIPSetup");
    ASSERT_TRUE(waitUntilPumping([&] { return lanSets(sadp).size() == 2; }, kLanWait));
    expectLanSet(lanSets(sadp).back(), "10.83.0.3", "10.83.0.1", "10.83.0.53");
}

}  // namespace
