// OnvifManager on its worker thread, driven by queued calls as the adapter
// monitor drives it, in a network namespace with the fake camera's discovery
// side: one report per device and pass over all local addresses, one
// searcher per address, and the passes that fail.
#include <gtest/gtest.h>

#include <QMetaObject>

#include <set>

#include "onvif/onvifmanager.h"
#include "onvif_netns.h"
#include "onvif_qt.h"

using ostrel::testsupport::waitUntilPumping;

namespace {

class ManagerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { OnvifManager::Instance()->stop(); }
};

[[maybe_unused]] auto* const kNamespace = ::testing::AddGlobalTestEnvironment(new onvif_test::NamespaceEnvironment);
[[maybe_unused]] auto* const kManager = ::testing::AddGlobalTestEnvironment(new ManagerEnvironment);

OnvifManager* manager() {
    onvif_test::app();
    OnvifManager* m = OnvifManager::Instance();
    m->start();
    return m;
}

void call(const char* method, const std::string& ip) {
    QMetaObject::invokeMethod(manager(), method, Qt::BlockingQueuedConnection, Q_ARG(QString, QString::fromStdString(ip)));
}

bool doSearch() {
    bool ok = false;
    QMetaObject::invokeMethod(manager(), "doSearch", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, ok));
    return ok;
}

// Collects sig_deviceSearched on the test's thread.
class Reports : public QObject {
public:
    Reports() {
        QObject::connect(manager(), &OnvifManager::sig_deviceSearched, this,
                         [this](const OnvifDeviceInfo& info) { list.push_back(info); }, Qt::QueuedConnection);
    }
    int count(const QString& onvifAddr) const {
        int n = 0;
        for (const auto& i : list) n += i.onvifAddr == onvifAddr;
        return n;
    }
    std::vector<OnvifDeviceInfo> list;
};

class OnvifManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager();
        if (!testnet::isolated()) GTEST_SKIP() << "needs its own network namespace: " << onvif_test::namespaceProblem();
        link_ = std::make_unique<onvif_test::DiscoveryLink>("10.78.1");
        ASSERT_TRUE(link_->problem().empty()) << link_->problem();
    }
    void TearDown() override {
        for (const std::string& ip : added_) call("doRemoveLocalIP", ip);
        link_.reset();
    }
    void add(const std::string& ip) {
        call("doAddLocalIP", ip);
        added_.insert(ip);
    }
    fake_onvif::FakeOnvifDiscovery& camera() { return link_->camera(); }

    // Probes the camera saw from `local`, in order.
    std::vector<fake_onvif::SeenProbe> probesFrom(const std::string& local) {
        std::vector<fake_onvif::SeenProbe> out;
        for (const auto& p : camera().probes())
            if (p.source == local) out.push_back(p);
        return out;
    }
    // After the camera answered this pass from `local`, one more answer that
    // names `marker`: once it is reported, everything before it was handled.
    void sendMarker(const std::string& local, const std::string& marker) {
        ASSERT_TRUE(waitUntilPumping([&] { return probesFrom(local).size() % 4 == 0 && !probesFrom(local).empty(); }));
        const auto last = probesFrom(local).back();
        camera().sendTo(local, last.sourcePort, camera().probeMatch(last.messageId, {marker}));
    }

    std::unique_ptr<onvif_test::DiscoveryLink> link_;
    std::set<std::string> added_;
};

const QString kCamera = QStringLiteral("http://10.78.1.2/onvif/device_service");

}  // namespace

TEST(OnvifManagerNoAddress, ASearchWithoutLocalAddressesSucceeds) {
    EXPECT_TRUE(doSearch());
    call("doRemoveLocalIP", "10.1.2.3");  // no searcher: nothing happens
    EXPECT_TRUE(doSearch());
}

TEST_F(OnvifManagerTest, TwoLocalAddressesReportOncePerPassAndTwoPassesTwice) {
    Reports reports;
    add(link_->local(1));
    add(link_->local(3));
    for (int pass = 1; pass <= 2; ++pass) {
        ASSERT_TRUE(doSearch());
        ASSERT_TRUE(waitUntilPumping([&] { return probesFrom(link_->local(1)).size() == 4u * pass &&
                                         probesFrom(link_->local(3)).size() == 4u * pass; }));
        const std::string m1 = "http://10.78.1.2/marker1/" + std::to_string(pass);
        const std::string m3 = "http://10.78.1.2/marker3/" + std::to_string(pass);
        sendMarker(link_->local(1), m1);
        sendMarker(link_->local(3), m3);
        ASSERT_TRUE(waitUntilPumping([&] {
            return reports.count(QString::fromStdString(m1)) == 1 && reports.count(QString::fromStdString(m3)) == 1;
        }));
        EXPECT_EQ(reports.count(kCamera), pass) << "pass " << pass;
    }
    for (const auto& info : reports.list) EXPECT_EQ(info.serialNumber, info.onvifAddr);
    const auto first = reports.list.front();
    EXPECT_EQ(first.ip, "10.78.1.2");
    EXPECT_EQ(first.name, "FakeCam");
    EXPECT_TRUE(first.manufacturer.isEmpty() && first.model.isEmpty() && first.firmwareVersion.isEmpty());
}

TEST_F(OnvifManagerTest, AddingAnAddressTwiceKeepsTheFirstSearcher) {
    add(link_->local());
    ASSERT_TRUE(doSearch());
    ASSERT_TRUE(waitUntilPumping([&] { return probesFrom(link_->local()).size() == 4; }));
    add(link_->local());
    ASSERT_TRUE(doSearch());
    ASSERT_TRUE(waitUntilPumping([&] { return probesFrom(link_->local()).size() == 8; }));
    // The same searcher keeps its socket, so both passes leave from one port.
    std::set<uint16_t> ports;
    for (const auto& p : probesFrom(link_->local())) ports.insert(p.sourcePort);
    EXPECT_EQ(ports.size(), 1u);
}

TEST_F(OnvifManagerTest, AHostNameAddressFailsItsPassUnsent) {
    Reports reports;
    add("camera-host");
    add("");
    add(link_->local());
    EXPECT_FALSE(doSearch());  // the other searcher still runs its pass
    ASSERT_TRUE(waitUntilPumping([&] { return probesFrom(link_->local()).size() == 4; }));
    sendMarker(link_->local(), "http://10.78.1.2/marker");
    ASSERT_TRUE(waitUntilPumping([&] { return reports.count("http://10.78.1.2/marker") == 1; }));
    EXPECT_EQ(camera().probes().size(), 4u);
    EXPECT_EQ(reports.count(kCamera), 1);
}

TEST_F(OnvifManagerTest, ARemovedAddressSearchesNoMore) {
    add(link_->local());
    call("doRemoveLocalIP", link_->local());
    EXPECT_TRUE(doSearch());
    // A marker searcher on the other address shows the pass went out.
    add(link_->local(3));
    ASSERT_TRUE(doSearch());
    ASSERT_TRUE(waitUntilPumping([&] { return probesFrom(link_->local(3)).size() == 4; }));
    EXPECT_TRUE(probesFrom(link_->local()).empty());
}
