// LAN exports: service start and stop, sends, search and the LAN settings.
#include <arpa/inet.h>

#include <atomic>
#include <cstring>

#include "broadcast/broadcast.h"
#include "broadcast/tolv_lan_settings.h"
#include "common/utl_log.h"
#include "sadp/sadp.h"
#include "tolv_msg.h"
#include "tolv_waiter.h"
#include "tolvan_internal.h"
#include "tolvan_monitor.h"
#include "tolvan_state.h"

namespace tolvan {

namespace {

const char* const TAG = "TOLVAN";
constexpr int kLanBodyMax = 1360;

std::atomic<bool> g_lanRunning{false};
std::atomic<uint32_t> g_lanMask{0};

void lanHandler(const tolv_lan_peer_s* peer, uint8_t* msg, int len) { _func_lan_data_callback(peer, msg, len); }

bool lanNotRunning() {
    if (!g_lanRunning) {
        TLOGE(TAG, "lan service is not running");
        return true;
    }
    return false;
}

}  // namespace

uint32_t tolvan_lan_mask() { return g_lanMask; }

void tolvan_lan_release() { TOLVAN_StopLanService(); }

int _lan_send_req_recv_rsp(const tolv_lan_peer_s* peer, uint8_t major, uint8_t minor, uint32_t param,
                           const void* body, int len, tolv_msg_userdata_s** out) {
    if (out) *out = nullptr;
    if (len > kLanBodyMax) {
        TLOGE(TAG, "invalid msg data %p-%d", body, len);
        return 103;
    }
    tolv_msg_userdata_s* w = tolv_waiter_enter();
    if (!w) return 110;
    uint8_t msg[40 + kLanBodyMax];
    tolv_msg_head_s head = tolv_msg_head(major, minor, param, w->cookie);
    head.length = static_cast<uint32_t>(len > 0 ? len : 0);
    std::memcpy(msg, &head, 40);
    if (len > 0) std::memcpy(msg + 40, body, static_cast<size_t>(len));
    int rc = TOLVAN_SendLanMsg(const_cast<tolv_lan_peer_s*>(peer), reinterpret_cast<char*>(msg), 40 + (len > 0 ? len : 0));
    uint16_t word = tolv_cmd_word(head);
    if (rc != 100) {
        tolv_waiter_leave(w);
        tolv_waiter_free(w);
        return rc;
    }
    bool answered = tolv_waiter_wait(w, 5000);
    tolv_waiter_leave(w);
    if (!answered) {
        TLOGE(TAG, "msg %x recv no response", word);
        tolv_waiter_free(w);
        return 108;
    }
    if (w->rsp.result != 100) TLOGE(TAG, "msg %x recv response %d", word, w->rsp.result);
    if (out) *out = w;
    else tolv_waiter_free(w);
    return 100;
}

namespace {

int lanRequest(const tolv_lan_peer_s* peer, uint8_t major, uint8_t minor, uint32_t param, const char* body, int len) {
    tolv_msg_userdata_s* reply = nullptr;
    int rc = _lan_send_req_recv_rsp(peer, major, minor, param, body, len, &reply);
    if (rc != 100) return rc;
    int result = reply->rsp.result;
    tolv_waiter_free(reply);
    return result;
}

int lanSetting(const char* text, int len, void* peer, uint8_t major, uint8_t minor, const char* missing) {
    if (lanNotRunning()) return 104;
    if (!peer) {
        TLOGE(TAG, "handle can not be null");
        return 103;
    }
    if (!text || len < 1) {
        TLOGE(TAG, "%s", missing);
        return 103;
    }
    return lanRequest(static_cast<tolv_lan_peer_s*>(peer), major, minor, 0, text, len);
}

}  // namespace

}  // namespace tolvan

using namespace tolvan;

extern "C" {

int TOLVAN_StartLanService(uint32_t mask, TOLVAN_LAN_SEARCH_CALLBACK cb) {
    if (g_lanRunning) {
        TLOGE(TAG, "lan service is running");
        return 105;
    }
    if (!(mask & 7)) {
        TLOGE(TAG, "ability %x is invalid", mask);
        return 103;
    }
    if (!cb) {
        TLOGE(TAG, "callback function can not be null");
        return 103;
    }
    // Stored before any receive thread runs, so that the threads find it set.
    tolvan_sdk().on_lan_search = cb;
    tolv_lan_load_settings();
    uint32_t started = 0;
    int rc = 105;
    if (mask & TOLV_LAN_SRV_BROADCAST) rc = broadcast_start(0, (mask & TOLV_LAN_SRV_MULTICAST) ? 0 : -1, lanHandler);
    else if (mask & TOLV_LAN_SRV_MULTICAST) rc = broadcast_start(-1, 0, lanHandler);
    if (rc == 100) started |= mask & (TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST);
    if ((mask & TOLV_LAN_SRV_RAW) && sadp_start(tolvan_sdk().name, lanHandler) == 100) started |= TOLV_LAN_SRV_RAW;
    if (!started) return 106;
    g_lanMask = started;
    g_lanRunning = true;
    tolv_monitor_create();
    _network_connection_changed_callback();
    // After a restart the table still holds the adapters from before, which
    // the reconciliation leaves alone: they are announced to the new services.
    tolv_monitor_reannounce();
    return 100;
}

void TOLVAN_StopLanService(void) {
    if (!g_lanRunning) return;
    tolv_monitor_release();
    uint32_t mask = g_lanMask;
    if (mask & (TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST)) broadcast_stop();
    if (mask & TOLV_LAN_SRV_RAW) sadp_stop();
    g_lanMask = 0;
    g_lanRunning = false;
}

int TOLVAN_SendLanMsg(void* peer, char* msg, int len) {
    if (lanNotRunning()) return 104;
    if (!peer) {
        TLOGE(TAG, "invalid handle %p", peer);
        return 103;
    }
    if (!msg || len < 1) {
        TLOGE(TAG, "invalid msg data %p-%d", static_cast<void*>(msg), len);
        return 103;
    }
    if (!_check_msg_valid(reinterpret_cast<uint8_t*>(msg), len)) return 103;
    const tolv_lan_peer_s* p = static_cast<const tolv_lan_peer_s*>(peer);
    switch (p->kind) {
    case TOLV_LAN_SRV_BROADCAST:
    case TOLV_LAN_SRV_MULTICAST:
        return broadcast_send_data(p, reinterpret_cast<uint8_t*>(msg), len);
    case TOLV_LAN_SRV_RAW: {
        if (len >= TOLV_LAN_RAW_MIN) return sadp_send_data(p, reinterpret_cast<uint8_t*>(msg), len);
        // Short messages are padded, with the header's length raised so that they stay valid.
        uint8_t padded[TOLV_LAN_RAW_MIN] = {};
        uint32_t bodyLen;
        std::memcpy(&bodyLen, msg + 36, 4);
        bodyLen += static_cast<uint32_t>(TOLV_LAN_RAW_MIN - len);
        std::memcpy(msg + 36, &bodyLen, 4);
        std::memcpy(padded, msg, static_cast<size_t>(len));
        return sadp_send_data(p, padded, TOLV_LAN_RAW_MIN);
    }
    default:
        TLOGE(TAG, "invalid lan srv %d", static_cast<int>(p->kind));
        return 103;
    }
}

int TOLVAN_LanSearchOnce(void) {
    if (lanNotRunning()) return 104;
    uint32_t mask = g_lanMask;
    bool anySent = false;
    auto search = [&](uint32_t kind, uint64_t channel, const uint8_t addr[4], uint16_t portOrMac) {
        char msg[40];
        tolv_msg_head_s head = tolv_msg_head(32, 0, 0, 0);
        std::memcpy(msg, &head, 40);
        tolv_lan_peer_s peer {};
        peer.kind = kind;
        peer.channel = channel;
        std::memcpy(peer.addr, addr, 4);
        std::memcpy(peer.port, &portOrMac, 2);
        if (TOLVAN_SendLanMsg(&peer, msg, 40) == 100) anySent = true;
    };
    const uint8_t none[4] = {};
    const uint8_t ff[4] = {0xff, 0xff, 0xff, 0xff};
    if (mask & TOLV_LAN_SRV_BROADCAST) search(TOLV_LAN_SRV_BROADCAST, ~0ull, none, htons(tolv_lan_bc_port()));
    if (mask & TOLV_LAN_SRV_MULTICAST) search(TOLV_LAN_SRV_MULTICAST, ~0ull, none, htons(tolv_lan_mc_port()));
    if (mask & TOLV_LAN_SRV_RAW) search(TOLV_LAN_SRV_RAW, 0, ff, 0xffff);
    return anySent ? 100 : 107;
}

int TOLVAN_LanSetNet(const char* text, int len, void* peer) {
    return lanSetting(text, len, peer, 34, 0, "param can not be null");
}

int TOLVAN_LanSetVideoOSD(const char* text, int len, void* peer) {
    return lanSetting(text, len, peer, 52, 135, "param can not be null");
}

int TOLVAN_LanSetSystem(const char* text, int len, void* peer) {
    return lanSetting(text, len, peer, 52, 128, "data can not be null");
}

int TOLVAN_LanSetFactoryTestMode(uint32_t mode, void* peer) {
    if (lanNotRunning()) return 104;
    if (!peer) {
        TLOGE(TAG, "handle can not be null");
        return 103;
    }
    return lanRequest(static_cast<tolv_lan_peer_s*>(peer), 76, 254, mode, nullptr, 0);
}

}  // extern "C"
