// The exported functions of the search library.
#include "drevik/drevik_sadp.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cstring>
#include <mutex>

#include "drevik_sadp_head.h"
#include "drevik_sadp_state.h"
#include "mirv_broadcast.h"
#include "mirv_msg_userdata.h"
#include "mirv_sadp_context.h"
#include "mirv_sniffer.h"
#include "ostrel/settings_c.h"
#include "utl_log.h"
#include "utl_time.h"

namespace {

constexpr uint32_t kSearchCommand = 0x10000000;
constexpr uint32_t kActivateCommand = 0x102A1002;
constexpr int kWaiterPoolSize = 64;
constexpr long long kDefaultSearchPort = 39102;

std::mutex g_initMutex;

bool running() { return sadp_state().running.load(std::memory_order_acquire); }

bool refuseNotRunning() {
    if (running()) return false;
    WYVSADP_LOG(UTL_LOG_ERROR, "service is not running");
    return true;
}

bool validTransport(int transport) { return transport == DREVIK_SADP_TYPE_UDP || transport == DREVIK_SADP_TYPE_RAW; }

// The peer and data checks of every call that sends the caller's bytes;
// DREVIK_SADP_RET_SUCCESS when they pass. A negative length is as unusable as
// one above the limit.
int refusePeerData(const drevik_sadp_peer_s* peer, const void* data, int64_t len, uint32_t max) {
    if (!peer) {
        WYVSADP_LOG(UTL_LOG_ERROR, "sadp is null");
        return DREVIK_SADP_RET_NO_PEER;
    }
    if (!data) {
        WYVSADP_LOG(UTL_LOG_ERROR, "data is null");
        return DREVIK_SADP_RET_NULL_DATA;
    }
    if (len == 0) {
        WYVSADP_LOG(UTL_LOG_ERROR, "data len is 0");
        return DREVIK_SADP_RET_BAD_LENGTH;
    }
    if (len < 0 || len > static_cast<int64_t>(max)) {
        WYVSADP_LOG(UTL_LOG_ERROR, "data len over max");
        return DREVIK_SADP_RET_BAD_LENGTH;
    }
    return DREVIK_SADP_RET_SUCCESS;
}

// The checks every payload setter shares, then one plain request.
int payloadRequest(const char* data, int len, const drevik_sadp_peer_s* peer, uint32_t command) {
    if (refuseNotRunning()) return DREVIK_SADP_RET_NOT_RUNNING;
    const int refused = refusePeerData(peer, data, len, MIRV_SADP_MAX_PAYLOAD);
    if (refused != DREVIK_SADP_RET_SUCCESS) return refused;
    return _drevik_sadp_send_req_recv_rsp(peer, command, 0, 0, reinterpret_cast<const uint8_t*>(data),
                                          static_cast<uint32_t>(len));
}

int valueRequest(uint32_t value, const drevik_sadp_peer_s* peer, uint32_t command) {
    if (refuseNotRunning()) return DREVIK_SADP_RET_NOT_RUNNING;
    if (!peer) {
        WYVSADP_LOG(UTL_LOG_ERROR, "sadp is null");
        return DREVIK_SADP_RET_NO_PEER;
    }
    return _drevik_sadp_send_req_recv_rsp(peer, command, 0, value, nullptr, 0);
}

// One bare search header to every started adapter of a transport.
int searchOn(uint32_t type, uint32_t addr, uint16_t port) {
    uint8_t msg[MIRV_SADP_HEAD_LEN];
    sadp_head_init(msg, kSearchCommand, 0, 0, 0, 0, 0);
    drevik_sadp_peer_s peer{};
    peer.sadp_type = type;
    peer.addr = addr;
    peer.port = port;
    return drevik_sadp_send_msg(&peer, msg, sizeof msg);
}

}  // namespace

SadpState& sadp_state() {
    // Never destroyed: receive threads may use it until the process ends.
    static SadpState* state = new SadpState;
    return *state;
}

uint64_t sadp_make_instance_stamp() {
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) random = 0;
    // The tick alone would repeat after a reboot; the random part alone could
    // be missing. Mixed, and never 0, which no reply should match.
    uint64_t stamp = random ^ (utl_get_time_us() * 0x9E3779B97F4A7C15ULL);
    return stamp ? stamp : 1;
}

int drevik_sadp_init(const drevik_sadp_init_param_s* param) {
    if (!param) {
        WYVSADP_LOG(UTL_LOG_ERROR, "param is null");
        return DREVIK_SADP_RET_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> lock(g_initMutex);
    SadpState& s = sadp_state();
    if (running()) {
        WYVSADP_LOG(UTL_LOG_ERROR, "service is running already");
        return DREVIK_SADP_RET_ALREADY;
    }
    if (!param->get_nic_info) {
        WYVSADP_LOG(UTL_LOG_ERROR, "get_nic_info is null");
        return DREVIK_SADP_RET_INVALID_PARAM;
    }
    s.stamp = sadp_make_instance_stamp();
    utl_log_set_callback(param->log_cb);
    mirv_msg_userdata_init(kWaiterPoolSize);
    mirv_sadp_set_nic_info_func(param->get_nic_info);
    mirv_sadp_set_recv_func(drevik_sadp_on_message);
    s.msgCallback.store(param->msg_cb);
    s.running.store(true, std::memory_order_release);
    WYVSADP_LOG(UTL_LOG_INFO, "wyvsadp build version %s, %s", __DATE__, __TIME__);
    return DREVIK_SADP_RET_SUCCESS;
}

int drevik_sadp_start(int transport, const char* iface) {
    if (!running()) return DREVIK_SADP_RET_NOT_RUNNING;
    if (!iface || iface[0] == '\0') {
        WYVSADP_LOG(UTL_LOG_ERROR, "iface is null");
        return DREVIK_SADP_RET_INVALID_PARAM;
    }
    if (transport == DREVIK_SADP_TYPE_UNSUPPORTED) return DREVIK_SADP_RET_NOT_SUPPORTED;
    if (!validTransport(transport)) return DREVIK_SADP_RET_INVALID_PARAM;
    int rc = transport == DREVIK_SADP_TYPE_UDP ? mirv_broadcast_start(iface) : mirv_sniffer_start(iface);
    if (rc == DREVIK_SADP_RET_SUCCESS) sadp_state().startCount[transport].fetch_add(1);
    return rc;
}

void drevik_sadp_stop(int transport, const char* iface) {
    if (refuseNotRunning()) return;
    if (!validTransport(transport)) return;
    int rc = transport == DREVIK_SADP_TYPE_UDP ? mirv_broadcast_stop(iface) : mirv_sniffer_stop(iface);
    if (rc != DREVIK_SADP_RET_SUCCESS) return;
    std::atomic<int>& count = sadp_state().startCount[transport];
    if (!iface) {
        count.store(0);
        return;
    }
    int now = count.load();
    while (now > 0 && !count.compare_exchange_weak(now, now - 1)) {
    }
}

int drevik_sadp_search(void) {
    if (!running()) return DREVIK_SADP_RET_NOT_RUNNING;
    SadpState& s = sadp_state();
    const bool udp = s.startCount[DREVIK_SADP_TYPE_UDP].load() >= 1;
    const bool raw = s.startCount[DREVIK_SADP_TYPE_RAW].load() >= 1;
    int udpRc = 0;
    int rawRc = 0;
    if (udp) {
        long long port = ostrel_settings_int("drevik_sadp_search_port", kDefaultSearchPort);
        if (port <= 0 || port > 65535) port = kDefaultSearchPort;
        udpRc = searchOn(DREVIK_SADP_TYPE_UDP, 0xFFFFFFFFu, htons(static_cast<uint16_t>(port)));
    }
    if (raw) rawRc = searchOn(DREVIK_SADP_TYPE_RAW, 0xFFFFFFFFu, 0xFFFF);
    if (udpRc == DREVIK_SADP_RET_SUCCESS || rawRc == DREVIK_SADP_RET_SUCCESS) return DREVIK_SADP_RET_SUCCESS;
    if (udp && udpRc != 0) return udpRc;
    if (rawRc != 0) return rawRc;
    return DREVIK_SADP_RET_NOTHING_SENT;
}

int drevik_sadp_send_msg(const drevik_sadp_peer_s* peer, uint8_t* msg, uint32_t len) {
    if (!running()) return DREVIK_SADP_RET_NOT_RUNNING;
    const int refused = refusePeerData(peer, msg, len, MIRV_SADP_MAX_MSG);
    if (refused != DREVIK_SADP_RET_SUCCESS) return refused;
    if (!sadp_head_valid(msg, len)) return DREVIK_SADP_RET_INVALID_MSG;
    sadp_head_set_stamp(msg, sadp_state().stamp);
    switch (peer->sadp_type) {
    case DREVIK_SADP_TYPE_UNSUPPORTED:
        return DREVIK_SADP_RET_NOT_SUPPORTED;
    case DREVIK_SADP_TYPE_UDP:
        return mirv_broadcast_send_data(peer, msg, len);
    case DREVIK_SADP_TYPE_RAW:
        return mirv_sniffer_send_data(peer, msg, len);
    default:
        WYVSADP_LOG(UTL_LOG_ERROR, "invalid sadp type %d", static_cast<int>(peer->sadp_type));
        return DREVIK_SADP_RET_NO_PEER;
    }
}

int drevik_sadp_set_baseinfo(const char* data, int len, const drevik_sadp_peer_s* peer) {
    return payloadRequest(data, len, peer, 0x10121000);
}

int drevik_sadp_set_model(const char* data, int len, const drevik_sadp_peer_s* peer) {
    return payloadRequest(data, len, peer, 0x10121001);
}

int drevik_sadp_set_language(const char* data, int len, const drevik_sadp_peer_s* peer) {
    return payloadRequest(data, len, peer, 0x10121002);
}

int drevik_sadp_set_video_osd(const char* data, int len, const drevik_sadp_peer_s* peer) {
    return payloadRequest(data, len, peer, 0x1012100A);
}

int drevik_sadp_set_eth(const char* data, int len, const drevik_sadp_peer_s* peer) {
    return payloadRequest(data, len, peer, 0x1012100C);
}

int drevik_sadp_set_factory_test_mode(int mode, const drevik_sadp_peer_s* peer) {
    return valueRequest(static_cast<uint32_t>(mode), peer, 0x10221000);
}

int drevik_sadp_set_bind_device(int value, const drevik_sadp_peer_s* peer) {
    return valueRequest(static_cast<uint32_t>(value), peer, 0x102C0000);
}

int drevik_start_activator(drevik_activator_callback cb) {
    if (refuseNotRunning()) return DREVIK_SADP_RET_NOT_RUNNING;
    sadp_state().activator.store(cb);
    return DREVIK_SADP_RET_SUCCESS;
}

void drevik_stop_activator(void) { sadp_state().activator.store(nullptr); }

int drevik_activate_device(const uint8_t* data, uint32_t len, const drevik_sadp_peer_s* peer) {
    if (!running() || !sadp_state().activator.load()) {
        WYVSADP_LOG(UTL_LOG_ERROR, "service is not running");
        return DREVIK_SADP_RET_NOT_RUNNING;
    }
    const int refused = refusePeerData(peer, data, len, MIRV_SADP_MAX_PAYLOAD);
    if (refused != DREVIK_SADP_RET_SUCCESS) return refused;
    return _drevik_sadp_send_req_recv_rsp(peer, kActivateCommand, 1, 0, data, len);
}
