// OnvifSearch in a network namespace of its own, with the fake camera's
// discovery side on a veth pair: the four probes of a pass, the answers that
// count and those that do not, and datagrams that are not answers at all.
// Where no namespace can be made, the multicast cases skip with the reason.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include "onvif/onvifnamespaces.h"
#include "onvif/onvifsearch.h"
#include "onvif_netns.h"
#include "onvif_qt.h"

using fake_onvif::DiscoveryScript;
using ostrel::testsupport::waitUntilPumping;

namespace {

// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it, so nothing here may. The pointer exists only because a call at namespace scope
// needs something to initialise.
[[maybe_unused]] auto* const kNamespace = ::testing::AddGlobalTestEnvironment(new onvif_test::NamespaceEnvironment);

// The address the camera gives when a script names none. Its host is the camera's end of the link
// that SetUp builds from "10.77.1", so the two must change together.
const std::string kDefaultAddr = "http://10.77.1.2/onvif/device_service";

class OnvifSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        onvif_test::app();
        // Must come before the spies: they keep signal arguments as QVariant, and deviceAddr()
        // takes the struct back out of one.
        qRegisterMetaType<OnvifDeviceInfo>("OnvifDeviceInfo");
        // A skip returns from SetUp at once and the test body does not run. TearDown still does,
        // with four null pointers, on which reset() has no effect.
        if (!testnet::isolated()) GTEST_SKIP() << "needs its own network namespace: " << onvif_test::namespaceProblem();
        link_ = std::make_unique<onvif_test::DiscoveryLink>("10.77.1");
        ASSERT_TRUE(link_->problem().empty()) << link_->problem();
        search_ = std::make_unique<OnvifSearch>();
        // Counts datagrams handled, whether or not they yield a device; even junk and an empty
        // datagram raise it. The tests wait on this count before they look at devices_, since a
        // device that is not reported leaves nothing else to wait for.
        handled_ = std::make_unique<QSignalSpy>(search_.get(), &OnvifSearch::receiveData);
        devices_ = std::make_unique<QSignalSpy>(search_.get(), qOverload<const OnvifDeviceInfo&>(&OnvifSearch::receiveDevice));
    }
    // Takes things down in reverse order: the spies before the searcher they watch, the searcher
    // before the link whose address it uses.
    void TearDown() override {
        devices_.reset();
        handled_.reset();
        search_.reset();
        link_.reset();
    }

    fake_onvif::FakeOnvifDiscovery& camera() { return link_->camera(); }

    // One pass; true once the camera saw its four probes and all answers were handled.
    bool pass(size_t answersBefore = 0) {
        // The camera's list of probes grows over all passes of a test, so four more than before
        // are awaited. answersBefore is likewise a total since SetUp, not a count for this pass: a
        // second pass in the same test asks for 8. With the default 0 the second wait is met at
        // once.
        const size_t seen = camera().probes().size();
        if (!search_->search(QString::fromStdString(link_->local()))) return false;
        return waitUntilPumping([&] { return camera().probes().size() >= seen + 4; }) &&
               waitUntilPumping([&] { return static_cast<size_t>(handled_->count()) >= answersBefore; });
    }
    // The searcher's socket, as the camera saw it.
    uint16_t searcherPort() { return camera().probes().back().sourcePort; }
    // Needs at least one probe seen, so call it after pass(). The value changes with each probe; a
    // test that wants an older one copies it first.
    std::string lastProbeId() { return camera().probes().back().messageId; }

    // The index counts reports since the spy was last cleared, and at() requires it to exist, so
    // callers assert the count first.
    QString deviceAddr(int i) { return devices_->at(i).at(0).value<OnvifDeviceInfo>().onvifAddr; }

    std::unique_ptr<onvif_test::DiscoveryLink> link_;
    std::unique_ptr<OnvifSearch> search_;
    std::unique_ptr<QSignalSpy> handled_;
    std::unique_ptr<QSignalSpy> devices_;
};

}  // namespace

TEST(OnvifSearchAddress, ANonDottedAddressFailsUnsent) {
    onvif_test::app();
    OnvifSearch search;
    QSignalSpy sent(&search, qOverload<const QByteArray&>(&OnvifSearch::sendData));
    // Covers names, an empty string, an octet above 255, three parts instead of four, and a
    // leading space. No datagram leaves, so the test needs no namespace.
    for (const char* ip : {"localhost", "", "camera.local", "10.0.0.256", "10.0.0", " 10.0.0.1"})
        EXPECT_FALSE(search.search(ip)) << ip;
    EXPECT_EQ(sent.count(), 0);
}

TEST(OnvifSearchAddress, AnAddressThatIsNotLocalFailsToBind) {
    onvif_test::app();
    OnvifSearch search;
    QSignalSpy errors(&search, &OnvifSearch::receiveError);
    QSignalSpy sent(&search, qOverload<const QByteArray&>(&OnvifSearch::sendData));
    // Well formed, so it passes the check of the test above and gets as far as the bind. The
    // address is from a block reserved for documentation, so no interface should carry it.
    EXPECT_FALSE(search.search("203.0.113.77"));
    ASSERT_EQ(errors.count(), 1);
    // Only the start is compared, so the reason after the colon may differ between systems.
    EXPECT_TRUE(errors[0][0].toString().startsWith(QStringLiteral("绑定组播 -> 失败: ")));
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(OnvifSearchTest, APassSendsFourProbesToTheGroup) {
    QSignalSpy sent(search_.get(), qOverload<const QByteArray&>(&OnvifSearch::sendData));
    ASSERT_TRUE(pass());
    const auto probes = camera().probes();
    ASSERT_EQ(probes.size(), 4u);
    // In sending order. The second and third probes ask for the same type, so position alone tells
    // them apart here.
    const std::pair<std::string, std::string> types[] = {{OnvifNs::kNetwork, "NetworkVideoTransmitter"},
                                                         {OnvifNs::kDevice, "Device"},
                                                         {OnvifNs::kDevice, "Device"},
                                                         {OnvifNs::kNetwork, "NetworkVideoDisplay"}};
    std::set<std::string> ids;
    for (size_t i = 0; i < probes.size(); ++i) {
        // The camera's socket is bound to the group: each of these was sent to it.
        EXPECT_TRUE(probes[i].parsed);
        EXPECT_EQ(probes[i].source, link_->local());
        // One port for all four: the tests send extra answers to the port of the last probe and
        // rely on the searcher listening there.
        EXPECT_EQ(probes[i].sourcePort, probes[0].sourcePort);
        // "uuid:" is 5 characters, the identifier 36.
        EXPECT_EQ(probes[i].messageId.size(), 5u + 36u);
        ASSERT_EQ(probes[i].types.size(), 1u);
        EXPECT_EQ(probes[i].types[0], types[i]);
        ids.insert(probes[i].messageId);
        if (i > 0) {
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(probes[i].at - probes[i - 1].at);
            // The lower bound fails probes sent in one burst; the upper one is wide enough for a
            // slow machine.
            EXPECT_GE(gap.count(), 240) << "probe " << i;
            EXPECT_LE(gap.count(), 3000) << "probe " << i;
        }
    }
    // The set drops duplicates, so four entries mean four different identifiers.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(sent.count(), 4);
    // Between passes nothing is timed: no send timer, no check timer.
    ASSERT_TRUE(waitUntilPumping([&] { return handled_->count() == 4; }));
    for (QTimer* t : search_->findChildren<QTimer*>()) EXPECT_FALSE(t->isActive()) << t->interval();
}

TEST_F(OnvifSearchTest, ACameraAnsweringAllFourIsReportedOnce) {
    ASSERT_TRUE(pass(4));
    // Four answers were handled but carry one address, which is reported once within a pass.
    ASSERT_EQ(devices_->count(), 1);
    const auto info = devices_->at(0).at(0).value<OnvifDeviceInfo>();
    EXPECT_EQ(info.onvifAddr.toStdString(), kDefaultAddr);
    EXPECT_EQ(info.ip, "10.77.1.2");
    EXPECT_EQ(info.name, "FakeCam");
    EXPECT_EQ(info.location, "lab");
    EXPECT_EQ(info.hardware, "FK100");
    EXPECT_TRUE(search_->checkExist(info.onvifAddr));
}

TEST_F(OnvifSearchTest, MatchesThatDoNotCount) {
    using R = DiscoveryScript::RelatesTo;
    struct Row {
        const char* what;
        R relatesTo;
        std::vector<std::string> xaddrs;
    } rows[] = {
        {"no RelatesTo", R::None, {}},
        {"a foreign RelatesTo", R::Foreign, {}},
        {"another host", R::Echo, {"http://10.77.1.9/onvif/device_service"}},
        {"host names only", R::Echo, {"http://cam.local/onvif/device_service"}},
        {"IPv6 only", R::Echo, {"http://[fe80::2]/onvif/device_service"}},
    };
    // A running total, because handled_ is not cleared between rows while devices_ is. Each row
    // adds four answers and one that counts: the first row ends at 5, the second at 10, the fifth
    // at 25.
    int handled = 0;
    for (const Row& r : rows) {
        DiscoveryScript script;
        script.relatesTo = r.relatesTo;
        script.xaddrs = r.xaddrs;
        camera().setScript(script);
        handled += 4;
        ASSERT_TRUE(pass(handled)) << r.what;
        // An answer that counts, sent after the four: it is handled after them.
        camera().sendTo(link_->local(), searcherPort(), camera().probeMatch(lastProbeId(), {kDefaultAddr}));
        ++handled;
        // The extra answer is the last to be handled, so none of the four is still on its way when
        // the devices are counted.
        ASSERT_TRUE(waitUntilPumping([&] { return handled_->count() == handled; })) << r.what;
        ASSERT_EQ(devices_->count(), 1) << r.what;
        EXPECT_EQ(deviceAddr(0).toStdString(), kDefaultAddr) << r.what;
        devices_->clear();
    }
}

TEST_F(OnvifSearchTest, IPv6FirstThenTheSender) {
    DiscoveryScript script;
    // The first address is passed over and the second, on the sender's own host, is taken with its
    // port.
    script.xaddrs = {"http://[fe80::2]/onvif/device_service", "http://10.77.1.2:8080/onvif/device_service"};
    camera().setScript(script);
    ASSERT_TRUE(pass(4));
    ASSERT_EQ(devices_->count(), 1);
    EXPECT_EQ(deviceAddr(0), "http://10.77.1.2:8080/onvif/device_service");
}

TEST_F(OnvifSearchTest, AnswersToAnEarlierPassDoNotCount) {
    ASSERT_TRUE(pass(4));
    // Copied before the next pass, after which lastProbeId() returns a newer identifier.
    const std::string earlier = lastProbeId();
    ASSERT_TRUE(pass(8));
    EXPECT_EQ(devices_->count(), 2);  // once in each pass
    // The two answers differ in identifier and in address, so a late answer that was accepted
    // would show up as a device of its own.
    camera().sendTo(link_->local(), searcherPort(), camera().probeMatch(earlier, {"http://10.77.1.2:8081/old"}));
    camera().sendTo(link_->local(), searcherPort(), camera().probeMatch(lastProbeId(), {"http://10.77.1.2:8082/new"}));
    // Eight answers from the two passes and the two sent by hand. Only one of those may add to the
    // two devices already reported, hence three.
    ASSERT_TRUE(waitUntilPumping([&] { return handled_->count() == 10; }));
    ASSERT_EQ(devices_->count(), 3);
    EXPECT_EQ(deviceAddr(2), "http://10.77.1.2:8082/new");
}

TEST_F(OnvifSearchTest, DatagramsThatAreNotAnswersAreDropped) {
    ASSERT_TRUE(pass(4));
    // 5000 nested elements, 35000 bytes in all, which still fits in one datagram.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    for (int i = 0; i < 5000; ++i) deep += "</a>";
    // Small on the wire but large when expanded: a is 16 characters, b 128, c 1024, d 8192, and
    // the root holds four of d, 32768 in all.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]><r>&d;&d;&d;&d;</r>";
    std::string big = "<a>" + std::string(64000, 'x') + "</a>";
    // The sizes stay below 65507 bytes, the most a UDP datagram over IPv4 can carry. The last
    // entry is an empty datagram, which UDP allows and which is counted as handled too.
    const std::string junk[] = {"not XML at all", std::string(65000, '<'), big, deep, bomb,
                                "<Envelope><Body/></Envelope>", std::string()};
    // One at a time: a burst of 64 KB datagrams would overrun the socket's buffer.
    int handled = 4;
    for (const std::string& d : junk) {
        camera().sendTo(link_->local(), searcherPort(), d);
        ++handled;
        ASSERT_TRUE(waitUntilPumping([&] { return handled_->count() == handled; })) << d.size() << " bytes";
    }
    EXPECT_EQ(devices_->count(), 1);
    // The searcher must still work after the junk. The port 8080 makes this a new address; the
    // default one was already reported in this pass and would not be reported again.
    camera().sendTo(link_->local(), searcherPort(),
                    camera().probeMatch(lastProbeId(), {"http://10.77.1.2:8080/onvif/device_service"}));
    ASSERT_TRUE(waitUntilPumping([&] { return handled_->count() == handled + 1; }));
    ASSERT_EQ(devices_->count(), 2);
    EXPECT_EQ(deviceAddr(1), "http://10.77.1.2:8080/onvif/device_service");
}
