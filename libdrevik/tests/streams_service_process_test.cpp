// Streams service cases that change process-wide memory settings; each runs
// in a process of its own.
#include "streams_service_app/streams_service_app.h"

#include "service_fixture.h"

using drevik_test::LogCapture;
using drevik_test::ServiceRecorder;
using fake_drevik::PeerLink;

namespace {

class WithSettings : public drevik_test::ServiceFixture {
protected:
    void start(const ss_sparam_s& param) {
        sservice_set_logcallback(LogCapture::serviceSink);
        ASSERT_EQ(sservice_set_sparam(&param), 0);
        start_log_ = LogCapture::take();
        ServiceFixture::SetUp();
    }
    void SetUp() override {}

    // A service on a free port with `n` cameras connected to it.
    uint32_t serviceWith(int n, uint32_t max_connections, std::list<PeerLink>& cameras) {
        const uint16_t port = drevik_test::freeUdpPort();
        const uint32_t service = listen(port, recorder(), max_connections);
        EXPECT_NE(service, 0u);
        for (int i = 0; i < n; ++i) {
            PeerLink& camera = cameras.emplace_back();
            camera.setRemote(drevik_test::loopback(), port);
            camera.useKcp(0);
            camera.send(fake_drevik::encodeControl("{\"operation\":\"handshake\"}", nullptr));
        }
        tree_node* node = sservice_find_node(service);
        EXPECT_TRUE(drevik_test::waitUntil([&] { return tree_node_get_sonnum(node) == n; }));
        tree_node_unref(node);
        return service;
    }

    std::vector<drevik_test::LogLine> start_log_;

    int check(uint32_t service) {
        tree_node* node = sservice_find_node(service);
        const int result = check_service_over_maxconnectcounts(node);
        tree_node_unref(node);
        return result;
    }
};

}  // namespace

TEST_F(WithSettings, PoolAskedWithoutASizeStaysOff) {
    start(ss_sparam_s{1, 0, 0, 0, 0});
    ssystem_meminfo_stat stat{};
    ASSERT_EQ(sservice_get_meminfo(&stat), 0);
    EXPECT_EQ(stat.openmempool, 0);
    EXPECT_EQ(stat.allmax_connect_counts, 0u) << "the defaults are for a pool only";
    EXPECT_EQ(ssystem_get_realconnect_mem_size(), 1048576u);
    EXPECT_TRUE(LogCapture::contains(start_log_,
                                     "sservice_set_sparam openmempool = 1 max_mem_size = 0 allmax_connect_counts = 0 "
                                     "connect_mem_size = 0 max_videostreams_counts = 0\n"));
}

TEST_F(WithSettings, PoolTakesDefaultCounts) {
    start(ss_sparam_s{1, 2000000, 0, 0, 0});
    ssystem_meminfo_stat stat{};
    ASSERT_EQ(sservice_get_meminfo(&stat), 0);
    EXPECT_EQ(stat.openmempool, 1);
    EXPECT_EQ(stat.allmax_connect_counts, 10u);
    EXPECT_EQ(stat.max_videostreams_counts, 5u);
    EXPECT_EQ(stat.max_malloc_mem_size, 2000000u);
    EXPECT_EQ(ssystem_get_realconnect_mem_size(), 308249u);
}

TEST_F(WithSettings, ServiceMaximumRefusesTheThirdConnection) {
    start(ss_sparam_s{0, 0, 0, 0, 0});
    std::list<PeerLink> cameras;
    const uint32_t two = serviceWith(2, 2, cameras);
    EXPECT_EQ(check(two), 0);
    const uint32_t three = serviceWith(3, 2, cameras);
    EXPECT_EQ(check(three), -1);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "service connectcounts =3 max_connect_counts = 2\n"));
}

TEST_F(WithSettings, AllServicesTogetherKeepTheTotalLimit) {
    start(ss_sparam_s{0, 0, 0, 0, 3});
    std::list<PeerLink> cameras;
    const uint32_t first = serviceWith(2, 0, cameras);
    EXPECT_EQ(check(first), 0);
    serviceWith(2, 0, cameras);
    EXPECT_EQ(check(first), -2);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "allservice_connectcounts =4 allmax_connect_counts = 3\n"));
}
