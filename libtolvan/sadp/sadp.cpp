#include "sadp.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "common/utl_log.h"
#include "utl_thread/utl_thread.h"
#include "broadcast/broadcast.h"

namespace tolvan {

namespace {

const char* const TAG = "SADP";

struct raw_slot {
    pcap_t* handle;
    char id[64];
    uint8_t mac[6];
    pthread_t thread;
    bool thread_started;
};

struct raw_service {
    bool running = false;
    bool capture_running = false;
    char name[32] = {};
    tolv_lan_handler handler = nullptr;
    raw_slot slots[TOLV_LAN_SLOTS] = {};
    pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;
};

raw_service g_raw;
const uint8_t kBroadcastMac[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

void* captureThread(void* arg) {
    raw_slot* slot = static_cast<raw_slot*>(arg);
    pcap_loop(slot->handle, -1, _packet_handler, reinterpret_cast<u_char*>(slot));
    // Closed under the exclusive lock: a sender may be using the handle.
    pthread_rwlock_wrlock(&g_raw.lock);
    pcap_close(slot->handle);
    slot->handle = nullptr;
    std::memset(slot->id, 0, sizeof(slot->id));
    std::memset(slot->mac, 0, sizeof(slot->mac));
    pthread_rwlock_unlock(&g_raw.lock);
    return nullptr;
}

// The capture device is the one whose name equals the adapter's, opened directly.
int _npcap_open(raw_slot* slot, const char* filter) {
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_create(slot->id, err);
    if (!p) {
        TLOGE(TAG, "find no adapter named %s", slot->id);
        return -1;
    }
    pcap_set_snaplen(p, 65536);
    pcap_set_promisc(p, 1);
    pcap_set_timeout(p, 1000);
    // Frames are handed over as they come, not gathered to a minimum size.
    pcap_set_immediate_mode(p, 1);
    if (pcap_activate(p) < 0) {
        TLOGE(TAG, "Unable to open the adapter.");
        pcap_close(p);
        return -1;
    }
    bpf_program prog {};
    if (pcap_compile(p, &prog, filter, 1, 0xFFFFFF) < 0) {
        TLOGE(TAG, "Error compiling filter: wrong syntax.");
        pcap_close(p);
        return -1;
    }
    int rc = pcap_setfilter(p, &prog);
    pcap_freecode(&prog);
    if (rc < 0) {
        TLOGE(TAG, "Error setting the filter");
        pcap_close(p);
        return -1;
    }
    slot->handle = p;
    slot->thread_started = utl_thread_create(&slot->thread, nullptr, captureThread, slot) == 0;
    if (!slot->thread_started) {
        pcap_close(p);
        slot->handle = nullptr;
        return -1;
    }
    return 0;
}

}  // namespace

void _packet_handler(u_char* user, const struct pcap_pkthdr* header, const u_char* packet) {
    raw_slot* slot = reinterpret_cast<raw_slot*>(user);
    if (header->caplen != header->len) {
        TLOGE(TAG, "packet may be bad, %u-%u", header->caplen, header->len);
        return;
    }
    if (header->caplen < 54) return;
    uint32_t payloadLen = header->caplen - 14;
    if (payloadLen > TOLV_LAN_RECV_BUF) {
        TLOGE(TAG, "payload of %u bytes does not fit, dropped", payloadLen);
        return;
    }
    tolv_lan_handler handler;
    uint8_t slotMac[6];
    {
        pthread_rwlock_rdlock(&g_raw.lock);
        for (const raw_slot& s : g_raw.slots) {
            if (s.handle && std::memcmp(packet + 6, s.mac, 6) == 0) {
                pthread_rwlock_unlock(&g_raw.lock);
                return;  // one of our own frames
            }
        }
        std::memcpy(slotMac, slot->mac, 6);
        handler = g_raw.handler;
        pthread_rwlock_unlock(&g_raw.lock);
    }
    if (std::memcmp(packet, slotMac, 6) != 0 && std::memcmp(packet, kBroadcastMac, 6) != 0) return;
    uint8_t buf[TOLV_LAN_RECV_BUF + 1];
    std::memcpy(buf, packet + 14, payloadLen);
    buf[payloadLen] = 0;
    tolv_lan_peer_s peer {};
    peer.kind = TOLV_LAN_SRV_RAW;
    peer.channel = reinterpret_cast<uintptr_t>(slot->handle);
    std::memcpy(peer.addr, packet + 6, 4);
    std::memcpy(peer.port, packet + 10, 2);
    if (handler) handler(&peer, buf, static_cast<int>(payloadLen));
}

void* sadp_test_slot(const uint8_t mac[6]) {
    static raw_slot slot {};
    std::memcpy(slot.mac, mac, 6);
    slot.handle = reinterpret_cast<pcap_t*>(&slot);
    return &slot;
}

int sadp_start(const char* name, tolv_lan_handler handler) {
    pthread_rwlock_wrlock(&g_raw.lock);
    if (g_raw.running) {
        pthread_rwlock_unlock(&g_raw.lock);
        TLOGE(TAG, "service has been started");
        return 105;
    }
    // libpcap is linked at build time, so there is no library directory to set up.
    std::snprintf(g_raw.name, sizeof(g_raw.name), "%s", name ? name : "");
    g_raw.capture_running = true;
    g_raw.handler = handler;
    g_raw.running = true;
    pthread_rwlock_unlock(&g_raw.lock);
    return 100;
}

void sadp_stop() {
    pthread_rwlock_wrlock(&g_raw.lock);
    if (!g_raw.running) {
        pthread_rwlock_unlock(&g_raw.lock);
        TLOGE(TAG, "service is not running");
        return;
    }
    g_raw.capture_running = false;
    pthread_t threads[TOLV_LAN_SLOTS];
    int n = 0;
    for (raw_slot& s : g_raw.slots) {
        if (s.handle) pcap_breakloop(s.handle);
        if (s.thread_started) {
            threads[n++] = s.thread;
            s.thread_started = false;
        }
    }
    g_raw.running = false;
    pthread_rwlock_unlock(&g_raw.lock);
    // Waited for, so that a new start finds the slots empty.
    for (int i = 0; i < n; ++i) pthread_join(threads[i], nullptr);
}

bool sadp_running() {
    pthread_rwlock_rdlock(&g_raw.lock);
    bool r = g_raw.running;
    pthread_rwlock_unlock(&g_raw.lock);
    return r;
}

void sadp_notify_network_change(const tolv_net_adapter_s* adapter, int up, uint32_t mask) {
    if (mask & (TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST)) broadcast_notify_network_change(adapter, up);
    if (!(mask & TOLV_LAN_SRV_RAW) || !up) return;
    pthread_rwlock_wrlock(&g_raw.lock);
    if (!g_raw.running) {
        pthread_rwlock_unlock(&g_raw.lock);
        TLOGE(TAG, "service is not running");
        return;
    }
    raw_slot* empty = nullptr;
    for (raw_slot& s : g_raw.slots) {
        if (s.id[0] && std::strncmp(s.id, adapter->id, sizeof(s.id)) == 0) {
            pthread_rwlock_unlock(&g_raw.lock);
            return;
        }
        if (!s.id[0] && !empty) empty = &s;
    }
    if (empty) {
        if (empty->handle) {
            TLOGE(TAG, "unknown exception");
        } else {
            std::snprintf(empty->id, sizeof(empty->id), "%s", adapter->id);
            std::memcpy(empty->mac, adapter->mac, 6);
            char filter[32];
            std::snprintf(filter, sizeof(filter), "ether proto 0x%x", TOLV_LAN_ETHERTYPE);
            if (_npcap_open(empty, filter) != 0) {
                std::memset(empty->id, 0, sizeof(empty->id));
                std::memset(empty->mac, 0, sizeof(empty->mac));
            }
        }
    }
    pthread_rwlock_unlock(&g_raw.lock);
}

int sadp_send_data(const tolv_lan_peer_s* peer, const uint8_t* msg, int len) {
    if (!msg || len < 1 || len > TOLV_LAN_RAW_MAX) {
        TLOGE(TAG, "invalid data %p-%d", static_cast<const void*>(msg), len);
        return 0;
    }
    pthread_rwlock_rdlock(&g_raw.lock);
    if (!g_raw.running) {
        pthread_rwlock_unlock(&g_raw.lock);
        TLOGE(TAG, "service is not running");
        return 104;
    }
    uint8_t frame[14 + TOLV_LAN_RAW_MAX];
    uint8_t dst[6];
    std::memcpy(dst, peer->addr, 4);
    std::memcpy(dst + 4, peer->port, 2);
    static const uint8_t zero[6] = {};
    if (std::memcmp(dst, zero, 6) == 0) std::memcpy(dst, kBroadcastMac, 6);
    uint16_t type = htons(TOLV_LAN_ETHERTYPE);
    bool anySent = false;
    for (raw_slot& s : g_raw.slots) {
        if (!s.handle) continue;
        if (peer->channel != 0 && peer->channel != reinterpret_cast<uintptr_t>(s.handle)) continue;
        std::memcpy(frame, dst, 6);
        std::memcpy(frame + 6, s.mac, 6);
        std::memcpy(frame + 12, &type, 2);
        std::memcpy(frame + 14, msg, static_cast<size_t>(len));
        if (pcap_sendpacket(s.handle, frame, len + 14) == 0) anySent = true;
    }
    pthread_rwlock_unlock(&g_raw.lock);
    return anySent ? 100 : 107;
}

}  // namespace tolvan
