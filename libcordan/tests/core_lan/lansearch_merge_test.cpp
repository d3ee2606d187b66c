// The LAN front end's search table: the merge rules of the three search
// paths under a held tick (duplicate interval 10000 ms), the records each
// path makes, peer records of any size, ageing at 120,000 and 120,001 ms,
// and answers arriving before init.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tarvlog/captureappender.h>

#include "core_base/wyvtickcount.h"
#include "core_lan/wyvlannetsdk.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "lantestruntime.h"
#include "searchanswers.h"

namespace {

using lantest::searchAnswer;
using Sdk = WyvLanNetSdkImpl;

constexpr int kInterval = 10000;
constexpr uint64_t kStart = 1000000;

// Records reported by sig_deviceSrched, on the emitting thread.
class Reports {
public:
    explicit Reports(WyvLanNetSDK& face) {
        connection_ = QObject::connect(&face, &WyvLanNetSDK::sig_deviceSrched,
                                       [this](const WyvDevSrchUserData& r) {
                                           std::lock_guard<std::mutex> lock(mutex_);
                                           records_.push_back(r);
                                       });
    }
    ~Reports() { QObject::disconnect(connection_); }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_.size();
    }
    WyvDevSrchUserData last() {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_.back();
    }

private:
    QMetaObject::Connection connection_;
    std::mutex mutex_;
    std::vector<WyvDevSrchUserData> records_;
};

class SearchMerge : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "lansearch_merge_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        // The search callbacks act only while the front end runs.
        WyvLanTestOptions options;
        options.duplicateIntervalMs = kInterval;
        ASSERT_EQ(lan_.start(options), Success);
        log_ = std::make_unique<ScopedLogCapture>(QStringList{QStringLiteral("cordan")});
        // Serial numbers fit in 31 bytes; each case has its own.
        static int cases = 0;
        serial_ = "SN-" + std::to_string(++cases);
        at(0);
    }
    void TearDown() override { lan_.runtime().tick().release(); }

    void at(uint64_t offsetMs) { lan_.runtime().tick().hold(kStart + offsetMs); }
    Sdk& sdk() { return lan_.sdk(); }

    void tolvan(int kind, const std::string& serial = "", const void* peer = nullptr, int peerSize = 0) {
        const std::string text = searchAnswer(serial.empty() ? serial_ : serial);
        uint8_t defaultPeer[32] = {static_cast<uint8_t>(kind)};
        std::string writable = text;
        sdk().TOLVAN_LAN_SEARCH_CALLBACK(static_cast<tolv_lan_srv_e>(kind), &writable[0], static_cast<int>(text.size()),
                                        const_cast<void*>(peer ? peer : defaultPeer), peer ? peerSize : 32);
    }

    void searchLibrary(uint32_t transport, const std::string& serial = "") {
        const std::string text = searchAnswer(serial.empty() ? serial_ : serial);
        drevik_sadp_peer_s peer{};
        std::strcpy(peer.iface, "veth0");
        peer.sadp_type = transport;
        // The library hands over 64 bytes: the record and four zeros.
        alignas(drevik_sadp_peer_s) uint8_t copy[DREVIK_SADP_PEER_COPY_SIZE] = {};
        std::memcpy(copy, &peer, sizeof peer);
        std::string writable = text;
        sdk().drevik_sadp_msg_callback(&peer, reinterpret_cast<uint8_t*>(&writable[0]),
                                      static_cast<uint32_t>(text.size()), reinterpret_cast<drevik_sadp_peer_s*>(copy));
    }

    void onvif(const QString& serial) {
        OnvifDeviceInfo info;
        info.onvifAddr = QStringLiteral("http://192.168.1.30/onvif/device_service");
        info.ip = QStringLiteral("192.168.1.30");
        info.model = QStringLiteral("OnvifModel");
        info.firmwareVersion = QStringLiteral("2.1");
        info.serialNumber = serial;
        sdk().onOnvifDeviceSearched(info);
    }

    WyvDevSrchUserData stored() {
        WyvDevSrchUserData r;
        EXPECT_TRUE(sdk().searchRecord(QString::fromStdString(serial_), &r));
        return r;
    }

    int logCount(const QString& needle) const { return (*log_)->count(needle); }

    lantest::LanTestRuntime lan_;
    std::unique_ptr<ScopedLogCapture> log_;
    std::string serial_;
    Reports reports_{lan_.runtime().lanFace()};
};

}  // namespace

TEST_F(SearchMerge, TolvanRawThenUdpIsReportedOnceWithinTheInterval) {
    tolvan(4);
    ASSERT_EQ(reports_.count(), 1u);
    at(3000);
    tolvan(1);
    EXPECT_EQ(reports_.count(), 1u) << "UDP 3 s after raw";
    EXPECT_EQ(stored().searchSource, 4);
    at(11000);
    tolvan(1);
    ASSERT_EQ(reports_.count(), 2u) << "UDP 11 s after raw";
    EXPECT_EQ(reports_.last().searchSource, 1);
    EXPECT_EQ(logCount(QStringLiteral("[192.168.1.20] (sniffer --> 1)")), 1);
}

TEST_F(SearchMerge, EveryTolvanUdpAnswerIsReported) {
    tolvan(1);
    at(1000);
    tolvan(1);
    at(1500);
    tolvan(2);
    EXPECT_EQ(reports_.count(), 3u);
    EXPECT_EQ(logCount(QStringLiteral("sniffer -->")), 0);
}

TEST_F(SearchMerge, TolvanAfterTheSearchLibraryWaitsForTheInterval) {
    searchLibrary(DREVIK_SADP_TYPE_UDP);
    ASSERT_EQ(reports_.count(), 1u);
    at(kInterval - 1);
    tolvan(1);
    EXPECT_EQ(reports_.count(), 1u);
    EXPECT_EQ(stored().searchSource, 8);
    at(kInterval);
    tolvan(1);
    EXPECT_EQ(reports_.count(), 2u);
    EXPECT_EQ(stored().searchSource, 1);
}

TEST_F(SearchMerge, SearchLibraryRawIsNeverReplacedByUdp) {
    searchLibrary(DREVIK_SADP_TYPE_RAW);
    at(60000);
    searchLibrary(DREVIK_SADP_TYPE_UDP);
    EXPECT_EQ(reports_.count(), 1u);
    EXPECT_EQ(stored().transport, 4);

    const std::string other = serial_ + "-2";
    searchLibrary(DREVIK_SADP_TYPE_UDP, other);
    searchLibrary(DREVIK_SADP_TYPE_RAW, other);
    EXPECT_EQ(reports_.count(), 3u) << "raw after UDP: both reported";
    WyvDevSrchUserData r;
    ASSERT_TRUE(sdk().searchRecord(QString::fromStdString(other), &r));
    EXPECT_EQ(r.transport, 4);
}

TEST_F(SearchMerge, OnvifReportsOnlyWhatNoLanSearchFound) {
    tolvan(1);
    ASSERT_EQ(reports_.count(), 1u);
    onvif(QString::fromStdString(serial_));
    EXPECT_EQ(reports_.count(), 1u) << "already reported by a LAN search";
    EXPECT_EQ(stored().searchSource, 1);

    const QString onvifOnly = QString::fromStdString(serial_) + "-onvif";
    onvif(onvifOnly);
    onvif(onvifOnly);
    EXPECT_EQ(reports_.count(), 3u) << "a repeated ONVIF answer is reported again";
    WyvDevSrchUserData r;
    ASSERT_TRUE(sdk().searchRecord(onvifOnly, &r));
    EXPECT_EQ(r.searchSource, 16);
    EXPECT_EQ(r.cmdProtocol, 2);
    EXPECT_EQ(r.netProtocolSet, 7);
    EXPECT_EQ(r.foundAt, kStart);
    EXPECT_STREQ(r.address, "192.168.1.30");
    EXPECT_STREQ(r.deviceModel, "OnvifModel");
    EXPECT_STREQ(r.softwareVersion, "2.1");
}

TEST_F(SearchMerge, OnvifTextsAreCutToTheirMembersOnCharacterBounds) {
    // 31 bytes of ASCII and a two-byte character: the character does not fit.
    const QString serial = QString(31, QLatin1Char('A')) + QChar(0x00E9);
    onvif(serial);
    ASSERT_EQ(reports_.count(), 1u);
    EXPECT_EQ(std::string(reports_.last().serialNo), std::string(31, 'A'));
}

TEST_F(SearchMerge, RecordsCarryTheirPathAndPeer) {
    struct Case {
        int protocols;
        int cmdProtocol;
    } const cases[] = {{0x90, 1}, {0x10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocols);
        const std::string serial = serial_ + std::to_string(c.protocols);
        const std::string text = searchAnswer(serial, "192.168.1.21", c.protocols);
        std::string writable = text;
        uint8_t peer[32];
        for (int i = 0; i < 32; ++i) peer[i] = static_cast<uint8_t>(i + 1);
        sdk().TOLVAN_LAN_SEARCH_CALLBACK(TOLV_LAN_SRV_MULTICAST, &writable[0], static_cast<int>(text.size()), peer, 32);
        WyvDevSrchUserData r;
        ASSERT_TRUE(sdk().searchRecord(QString::fromStdString(serial), &r));
        EXPECT_EQ(r.searchSource, 2);
        EXPECT_EQ(r.cmdProtocol, c.cmdProtocol);
        EXPECT_EQ(r.peerSize, 32);
        EXPECT_EQ(std::memcmp(r.peer, peer, 32), 0);
        EXPECT_EQ(r.foundAt, kStart);
    }
    searchLibrary(DREVIK_SADP_TYPE_RAW);
    const WyvDevSrchUserData r = stored();
    EXPECT_EQ(r.searchSource, 8);
    EXPECT_EQ(r.transport, 4);
    EXPECT_EQ(r.peerSize, 64);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.peer), "veth0");
}

TEST_F(SearchMerge, PeerRecordsOfAnySizeAreCutToTheField) {
    std::vector<uint8_t> big(4096, 0xAB);
    for (int size : {4096, 129, 128, 0, -5}) {
        SCOPED_TRACE(size);
        tolvan(1, "", big.data(), size);
        const WyvDevSrchUserData r = stored();
        const int kept = size < 0 ? 0 : std::min(size, 128);
        EXPECT_EQ(r.peerSize, kept);
        for (int i = 0; i < 128; ++i) ASSERT_EQ(r.peer[i], i < kept ? 0xAB : 0) << i;
    }
}

TEST_F(SearchMerge, AgeingRemovesRecordsOlderThan120000Ms) {
    tolvan(1);
    const std::string younger = serial_ + "-young";
    at(1);
    tolvan(1, younger);
    ASSERT_EQ(reports_.count(), 2u);
    at(120001);
    sdk().ageSearchTable();
    EXPECT_FALSE(sdk().searchRecord(QString::fromStdString(serial_), nullptr)) << "120,001 ms old";
    EXPECT_TRUE(sdk().searchRecord(QString::fromStdString(younger), nullptr)) << "120,000 ms old";

    // Found again by raw Ethernet, then by UDP at once: new, so the raw
    // record rules again.
    tolvan(4);
    tolvan(1);
    EXPECT_EQ(reports_.count(), 3u);
    EXPECT_EQ(stored().searchSource, 4);
}

TEST_F(SearchMerge, UnreadableAnswersAreRefusedWithALine) {
    std::string junk = "{\"DeviceType\":\"IPC\"";
    uint8_t peer[32] = {};
    sdk().TOLVAN_LAN_SEARCH_CALLBACK(TOLV_LAN_SRV_BROADCAST, &junk[0], static_cast<int>(junk.size()), peer, 32);
    sdk().TOLVAN_LAN_SEARCH_CALLBACK(TOLV_LAN_SRV_BROADCAST, nullptr, 100, nullptr, 4096);
    sdk().drevik_sadp_msg_callback(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(reports_.count(), 0u);
    EXPECT_EQ(logCount(QStringLiteral("invalid tl searched msg")), 2);
    EXPECT_EQ(logCount(QStringLiteral("invalid dk searched msg")), 1);
}

TEST(SearchBeforeStart, AnswersBeforeInitAreDropped) {
    lantest::LanTestRuntime lan;
    Sdk& sdk = lan.sdk();
    ASSERT_FALSE(sdk.isInited());
    Reports reports(lan.runtime().lanFace());
    std::string text = searchAnswer("SN-before");
    uint8_t peer[32] = {};
    sdk.TOLVAN_LAN_SEARCH_CALLBACK(TOLV_LAN_SRV_BROADCAST, &text[0], static_cast<int>(text.size()), peer, 32);
    EXPECT_EQ(reports.count(), 0u);
    EXPECT_FALSE(sdk.searchRecord(QStringLiteral("SN-before"), nullptr));
    EXPECT_EQ(sdk.lanSearchOnce(), NotInited);
}
