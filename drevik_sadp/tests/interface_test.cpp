// The library's lifecycle through its exported functions: refusals before
// init, init once, starts and stops with their counters, the adapter slots,
// and starts and stops against traffic. Tests run in the order written: the
// first one sees the library before init.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "drevik/drevik_sadp_state.h"
#include "support/sadp_library.h"
#include "utl_log.h"

namespace {

using sadp_test::LogCapture;

const auto* const g_keys = ::testing::AddGlobalTestEnvironment(new sadp_test::KeysEnvironment);
const auto* const g_network = ::testing::AddGlobalTestEnvironment(new sadp_test::NetworkEnvironment);

int startCount(int transport) { return sadp_state().startCount[transport].load(); }

void mustNotBeCalled(const drevik_sadp_peer_s*, uint8_t*, uint32_t, drevik_sadp_peer_s*) {
    ADD_FAILURE() << "a callback of the refused second init was called";
}

void logMustNotBeCalled(uint8_t, const char*) { ADD_FAILURE() << "the refused second init's log callback was used"; }

TEST(SadpLifecycle, RefusalsBeforeInitThenInitOnce) {
    utl_log_set_callback(LogCapture::sink);
    uint8_t msg[64] = {0};
    drevik_sadp_peer_s peer{};
    peer.sadp_type = DREVIK_SADP_TYPE_UDP;
    peer.port = 1;
    uint8_t data[16] = {0};
    EXPECT_EQ(drevik_sadp_search(), 103);
    EXPECT_EQ(drevik_sadp_start(1, "sadp0"), 103);
    EXPECT_EQ(drevik_sadp_send_msg(&peer, msg, sizeof msg), 103);
    EXPECT_EQ(drevik_sadp_set_eth("x", 1, &peer), 103);
    EXPECT_EQ(drevik_sadp_set_factory_test_mode(1, &peer), 103);
    EXPECT_EQ(drevik_start_activator(mustNotBeCalled), 103);
    EXPECT_EQ(drevik_activate_device(data, sizeof data, &peer), 103);
    LogCapture::instance().clear();
    drevik_sadp_stop(1, nullptr);
    EXPECT_TRUE(LogCapture::instance().has("service is not running"));

    EXPECT_EQ(drevik_sadp_init(nullptr), 111);
    EXPECT_TRUE(LogCapture::instance().has("param is null"));
    drevik_sadp_init_param_s noNic{};
    EXPECT_EQ(drevik_sadp_init(&noNic), 111);
    EXPECT_TRUE(LogCapture::instance().has("get_nic_info is null"));
    EXPECT_EQ(drevik_sadp_search(), 103) << "a failed init leaves the library uninitialised";

    LogCapture::instance().clear();
    ASSERT_TRUE(sadp_test::ensureInit());
    EXPECT_TRUE(LogCapture::instance().has("3 [WYVSADP] "));
    EXPECT_TRUE(LogCapture::instance().has("wyvsadp build version"));
    EXPECT_NE(sadp_test::libraryStamp(), 0u);

    drevik_sadp_init_param_s second{logMustNotBeCalled, mustNotBeCalled, sadp_test::nicInfoFromSystem};
    EXPECT_EQ(drevik_sadp_init(&second), 104);
    EXPECT_TRUE(LogCapture::instance().has("service is running already"));
    // The first callbacks stay: a refusal still goes to the first log sink.
    LogCapture::instance().clear();
    EXPECT_EQ(drevik_sadp_start(1, ""), 111);
    EXPECT_TRUE(LogCapture::instance().has("iface is null"));
    EXPECT_EQ(drevik_sadp_start(1, nullptr), 111);
}

TEST(SadpLifecycle, StartArgumentsAndTransports) {
    ASSERT_TRUE(sadp_test::ensureInit());
    EXPECT_EQ(drevik_sadp_start(2, "sadp0"), 253);
    EXPECT_EQ(drevik_sadp_start(3, "sadp0"), 111);
    EXPECT_EQ(drevik_sadp_start(0, "sadp0"), 111);
    EXPECT_EQ(startCount(1), 0);
    EXPECT_EQ(startCount(4), 0);
    // Without the payload helpers' checks passing nothing is sent.
    drevik_sadp_peer_s peer{};
    EXPECT_EQ(drevik_sadp_set_eth("x", 1, nullptr), 105);
    EXPECT_EQ(drevik_sadp_set_eth(nullptr, 1, &peer), 108);
    EXPECT_EQ(drevik_sadp_set_eth("x", 0, &peer), 109);
    EXPECT_EQ(drevik_sadp_set_eth("x", -1, &peer), 109);
    EXPECT_EQ(drevik_sadp_set_bind_device(1, nullptr), 105);
}

TEST(SadpLifecycle, SearchBeforeAnyStartSendsNothing) {
    SADP_NEED_NETWORK();
    ASSERT_TRUE(sadp_test::ensureInit());
    auto device = sadp_test::startDevice(0, true, true);
    ASSERT_TRUE(device);
    EXPECT_EQ(drevik_sadp_search(), 255);
    // Nothing more may follow: a search sent all the same gets its chance to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(device->received().empty());
}

TEST(SadpLifecycle, StartCountersFollowStartsAndStops) {
    SADP_NEED_NETWORK();
    ASSERT_TRUE(sadp_test::ensureInit());
    for (int transport : {1, 4}) {
        SCOPED_TRACE(transport);
        ASSERT_EQ(drevik_sadp_start(transport, "sadp0"), 100);
        EXPECT_EQ(startCount(transport), 1);
        EXPECT_EQ(drevik_sadp_start(transport, "sadp0"), 104);
        EXPECT_EQ(startCount(transport), 1) << "a refused start leaves the counter";
        ASSERT_EQ(drevik_sadp_start(transport, "sadp1"), 100);
        EXPECT_EQ(startCount(transport), 2);
        drevik_sadp_stop(transport, "sadp1");
        EXPECT_EQ(startCount(transport), 1);
        drevik_sadp_stop(transport, "sadp1");
        EXPECT_EQ(startCount(transport), 1) << "a stop that stopped nothing leaves the counter";
        ASSERT_EQ(drevik_sadp_start(transport, "sadp1"), 100);
        EXPECT_EQ(startCount(transport), 2);
        drevik_sadp_stop(transport, nullptr);
        EXPECT_EQ(startCount(transport), 0);
    }
    EXPECT_EQ(drevik_sadp_search(), 255) << "every adapter was stopped";
    // Other transports stop nothing.
    drevik_sadp_stop(2, nullptr);
    drevik_sadp_stop(7, "sadp0");
}

TEST(SadpLifecycle, StoppingRawOnANameNeverStartedChangesNothing) {
    SADP_NEED_NETWORK();
    ASSERT_TRUE(sadp_test::ensureInit());
    ASSERT_EQ(drevik_sadp_start(4, "sadp0"), 100);
    LogCapture::instance().clear();
    drevik_sadp_stop(4, "sadp5");
    EXPECT_TRUE(LogCapture::instance().has("found no sniffer on sadp5"));
    EXPECT_EQ(startCount(4), 1);
    EXPECT_EQ(drevik_sadp_search(), 100);
    drevik_sadp_stop(4, nullptr);
}

TEST(SadpLifecycle, TenAdaptersPerTransport) {
    SADP_NEED_NETWORK();
    ASSERT_TRUE(sadp_test::ensureInit());
    struct Row {
        int transport;
        const char* line;
    };
    const Row rows[] = {{1, "no service available"}, {4, "no sniffer available"}};
    for (const Row& row : rows) {
        for (int i = 0; i < 10; ++i) ASSERT_EQ(drevik_sadp_start(row.transport, sadp_test::adapterName(i).c_str()), 100);
        LogCapture::instance().clear();
        EXPECT_EQ(drevik_sadp_start(row.transport, "sadp10"), 121);
        EXPECT_TRUE(LogCapture::instance().has(row.line));
        EXPECT_EQ(startCount(row.transport), 10);
        drevik_sadp_stop(row.transport, nullptr);
        EXPECT_EQ(startCount(row.transport), 0);
    }
}

// A send meets a stop of another adapter of the same transport: busy, until
// seen (bounded), and never another failure.
TEST(SadpLifecycle, SendDuringStopOfTheSameTransportIsBusy) {
    SADP_NEED_NETWORK();
    ASSERT_TRUE(sadp_test::ensureInit());
    for (int transport : {1, 4}) {
        SCOPED_TRACE(transport);
        ASSERT_EQ(drevik_sadp_start(transport, "sadp0"), 100);
        std::atomic<bool> seen{false};
        std::thread churn([&] {
            for (int i = 0; i < 5000 && !seen; ++i) {
                drevik_sadp_start(transport, "sadp1");
                drevik_sadp_stop(transport, "sadp1");
            }
        });
        drevik_sadp_peer_s peer{};
        std::snprintf(peer.iface, sizeof peer.iface, "sadp0");
        peer.sadp_type = static_cast<uint32_t>(transport);
        std::memset(&peer.addr, 0xff, 4);
        std::memset(&peer.port, 0xff, 2);
        int unexpected = 0;
        for (int i = 0; i < 500000 && !seen; ++i) {
            uint8_t msg[64] = {0};
            const uint32_t magic = 0x6E7F8A9B;
            std::memcpy(msg, &magic, 4);
            int rc = drevik_sadp_send_msg(&peer, msg, sizeof msg);
            if (rc == 136) seen = true;
            else if (rc != 100) ++unexpected;
        }
        EXPECT_TRUE(seen.load());
        seen = true;
        churn.join();
        EXPECT_EQ(unexpected, 0);
        drevik_sadp_stop(transport, nullptr);
    }
}

}  // namespace
