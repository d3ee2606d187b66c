#pragma once
// A running streams service with fresh keys, captured log lines, recorders
// that outlive it, and the fake camera's codec set up with the same key.
#include <gtest/gtest.h>

#include <list>
#include <random>

#include "fake_drevik_camera/peer_link.h"
#include "fake_drevik_camera/service_codec.h"
#include "log_capture.h"
#include "streams_test_support.h"
#include "test_keys.h"
#include "utility/packet_aes.h"

namespace drevik_test {

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sservice_set_logcallback(LogCapture::serviceSink);
        LogCapture::take();
        ASSERT_EQ(sservice_init(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(sservice_exit(), 0);
        sservice_set_logcallback(nullptr);
    }

    ServiceRecorder& recorder() { return recorders_.emplace_back(); }

    uint32_t connect(const fake_drevik::PeerLink& camera, uint32_t version, ServiceRecorder& r,
                     uint32_t logintimeout = 0) {
        ss_param_s param = connectParam(camera.port(), version, r.self());
        param.logintimeout = logintimeout;
        const ss_callbacks_s cbs = r.callbacks();
        return sservice_connect(&param, &cbs);
    }

    uint32_t listen(uint16_t port, ServiceRecorder& r, uint32_t max_connections = 0) {
        ss_service_param_s param{};
        param.transport = SS_TRANSPORT_UDP;
        param.port = port;
        param.max_connect_counts = max_connections;
        param.usrdata = r.self();
        const ss_callbacks_s cbs = r.callbacks();
        return sservice_create(&param, &cbs);
    }

    // A cipher with a random IV, installed on the node, and its twin for the camera.
    fake_drevik::SessionCipher installCipher(uint32_t nodeid) {
        fake_drevik::SessionCipher twin;
        twin.key = keys_.packetKey();
        std::random_device rd;
        for (auto& b : twin.iv) b = static_cast<uint8_t>(rd());
        tree_node* node = sservice_find_node(nodeid);
        EXPECT_NE(node, nullptr);
        EXPECT_TRUE(sservice_set_session_cipher(node, packet_aes_create(twin.iv.data())));
        tree_node_unref(node);
        return twin;
    }

    // The service connections under a service, waited for.
    std::vector<uint32_t> serviceConnections(size_t n) {
        std::vector<uint32_t> ids;
        waitUntil([&] {
            ids = nodeIds(sservice_root(), 5);
            return ids.size() >= n;
        });
        return ids;
    }

    bool gone(uint32_t nodeid, int timeout_ms = 3000) {
        return waitUntil(
            [&] {
                tree_node* n = sservice_find_node(nodeid);
                tree_node_unref(n);
                return n == nullptr;
            },
            timeout_ms);
    }

    GeneratedKeys keys_;
    std::list<ServiceRecorder> recorders_;
};

inline std::string str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace drevik_test
