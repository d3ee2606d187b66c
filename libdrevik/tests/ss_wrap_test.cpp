// Transport dispatch: the table by type, the forwarding, and one unit per send.
#include "streams_service/ss_wrap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fake_drevik_camera/peer_link.h"
#include "streams_service/ss_param.h"
#include "streams_test_support.h"

using drevik_test::connectParam;
using drevik_test::TransportRecorder;

namespace {

// A transport that counts the calls it gets and checks what it was passed.
struct Calls {
    int total = 0;
    uint32_t last_conn = 0;
};
Calls g_calls;

int fakeAddr(uint32_t conn, uint32_t* ip, uint16_t* port) {
    ++g_calls.total;
    g_calls.last_conn = conn;
    *ip = 0x0100007f;
    *port = 9101;
    return 0;
}
int fakeChannels(uint32_t conn, av_channel_framecount_s*, uint32_t max, uint32_t* count, uint8_t roll) {
    ++g_calls.total;
    g_calls.last_conn = conn;
    if (count != nullptr) *count = max + roll;
    return 0;
}
int fakeBuffers(uint32_t conn, uint32_t* a, uint32_t* b, uint8_t* c) {
    ++g_calls.total;
    g_calls.last_conn = conn;
    *a = 1;
    *b = 2;
    *c = 3;
    return 0;
}
int fakeSend(uint32_t conn, uint8_t, uint8_t, uint8_t kind, const char* const*, const uint32_t* lens, uint32_t) {
    ++g_calls.total;
    g_calls.last_conn = conn;
    return static_cast<int>(lens[0]) + kind;
}
int fakeBind(uint32_t conn, uint64_t) {
    ++g_calls.total;
    g_calls.last_conn = conn;
    return 0;
}
int fakeSecurity(uint32_t conn, const uint16_t* conv) {
    ++g_calls.total;
    g_calls.last_conn = conn;
    return *conv;
}
int fakeClose(uint32_t conn) {
    ++g_calls.total;
    g_calls.last_conn = conn;
    return 0;
}
uint32_t fakeCreate(int mode, const void*, const ss_wrap_callbacks_s*) {
    ++g_calls.total;
    return 500 + static_cast<uint32_t>(mode);
}

class FakeUdpTable : public ::testing::Test {
protected:
    void SetUp() override {
        ops_ = ss_wrap_get_ops(SS_TRANSPORT_UDP);
        ASSERT_NE(ops_, nullptr);
        saved_ = *ops_;
        *ops_ = ss_wrap_ops_s{fakeAddr, fakeChannels, fakeBuffers, fakeSend, fakeBind, fakeSecurity,
                              fakeClose, nullptr, fakeCreate, fakeClose, nullptr};
        g_calls = Calls{};
    }
    void TearDown() override { *ops_ = saved_; }
    ss_wrap_ops_s* ops_ = nullptr;
    ss_wrap_ops_s saved_{};
};

// Every forwarding function once with the given type; the number of results
// that were not the "no transport" answer.
int forwardAll(uint32_t type) {
    uint32_t ip = 0, count = 0, a = 0, b = 0;
    uint16_t port = 0, conv = 7;
    uint8_t c = 0;
    const char* parts[4] = {"x", nullptr, nullptr, nullptr};
    const uint32_t lens[4] = {1, 0, 0, 0};
    ss_param_s param{};
    param.transport = type;
    int answered = 0;
    answered += ss_wrap_getpeeraddr(42, type, &ip, &port) != -1;
    answered += ss_wrap_getchannelinfo(42, type, nullptr, 3, &count, 1) != -1;
    answered += ss_wrap_getbufferinfo(42, type, &a, &b, &c) != -1;
    answered += ss_wrap_sendframe(42, type, 0, 0, 6, parts, lens, 2) != -1;
    answered += ss_wrap_bind_usrdata(42, type, 9) != -1;
    answered += ss_wrap_set_security_ssession(42, type, &conv) != -1;
    answered += ss_wrap_close(42, type) != -1;
    answered += ss_wrap_destroy(42, type) != -1;
    answered += ss_wrap_create(0, &param, nullptr) != 0;
    return answered;
}

}  // namespace

TEST_F(FakeUdpTable, UnknownTypesReachNoTransport) {
    for (uint32_t type : {0u, 2u, 4u, 12u, 14u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ss_wrap_get_ops(type), nullptr);
        EXPECT_EQ(forwardAll(type), 0);
        EXPECT_EQ(g_calls.total, 0);
    }
}

TEST_F(FakeUdpTable, UdpTypesForwardEveryEntryWithItsArguments) {
    for (uint32_t type : {uint32_t{SS_TRANSPORT_UDP}, uint32_t{SS_TRANSPORT_UDP_CONN}}) {
        SCOPED_TRACE(type);
        g_calls = Calls{};
        EXPECT_EQ(forwardAll(type), 9);
        EXPECT_EQ(g_calls.total, 9);
        EXPECT_EQ(g_calls.last_conn, 42u);
        uint32_t count = 0;
        EXPECT_EQ(ss_wrap_getchannelinfo(1, type, nullptr, 3, &count, 1), 0);
        EXPECT_EQ(count, 4u);
        const char* parts[4] = {"abcde", nullptr, nullptr, nullptr};
        const uint32_t lens[4] = {5, 0, 0, 0};
        EXPECT_EQ(ss_wrap_sendframe(1, type, 0, 0, 6, parts, lens, 2), 11) << "the transport's result comes back";
        uint16_t conv = 77;
        EXPECT_EQ(ss_wrap_set_security_ssession(1, type, &conv), 77);
        ss_service_param_s service{};
        service.transport = type;
        EXPECT_EQ(ss_wrap_create(SS_WRAP_LISTEN, &service, nullptr), 501u);
    }
}

TEST(WrapUdp, PartsGoOutAsOneUnit) {
    TransportRecorder recorder;  // outlives the transport, whose threads report to it
    ASSERT_EQ(ss_wrap_init(), 0);
    {
        fake_drevik::PeerLink camera;
        const ss_wrap_callbacks_s cbs = recorder.callbacks();
        ss_param_s param = connectParam(camera.port(), 0, recorder.self());
        const uint32_t conn = ss_wrap_create(SS_WRAP_CONNECT, &param, &cbs);
        ASSERT_NE(conn, 0u);
        std::vector<char> head(5, 'h'), payload(64, 'p');
        const char* parts[4] = {head.data(), payload.data(), nullptr, nullptr};
        const uint32_t lens[4] = {5, 64, 0, 0};
        EXPECT_EQ(ss_wrap_sendframe(conn, SS_TRANSPORT_UDP_CONN, 0, 0, 6, parts, lens, 2), 1);
        std::vector<uint8_t> unit;
        ASSERT_TRUE(camera.receive(unit, 2000));
        ASSERT_EQ(unit.size(), 69u);
        EXPECT_EQ(std::string(unit.begin(), unit.begin() + 5), "hhhhh");
        EXPECT_EQ(std::string(unit.begin() + 5, unit.end()), std::string(64, 'p'));
        EXPECT_EQ(ss_wrap_destroy(conn, SS_TRANSPORT_UDP_CONN), 0);
    }
    EXPECT_EQ(ss_wrap_exit(), 0);
}
