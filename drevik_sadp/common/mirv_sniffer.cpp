#include "mirv_sniffer.h"

#include <cstdio>
#include <cstring>

#include "mirv_sadp_context.h"
#include "mirv_sadp_table_lock.h"
#include "utl_log.h"
#include "utl_sniffer_win32.h"

namespace {

#define RAW_LOG(level, ...) UTL_LOG((level), "MIRV_SADP", __VA_ARGS__)

struct RawSlot {
    char name[40];  // empty: free
    uint16_t ether_type;
    int capture_id;
};

struct RawTable {
    MirvSadpTableLock lock;
    RawSlot slots[MIRV_SADP_ADAPTER_SLOTS] = {};
};

RawTable& table() {
    // Never destroyed: receive threads may run until the process ends.
    static RawTable* t = new RawTable;
    return *t;
}

bool used(const RawSlot& s) { return s.name[0] != '\0'; }

// The raw table's receive step, on the adapter's capture thread. The whole
// handling, callbacks included, runs under the shared lock, so a start or
// stop waits for it.
void onFrame(int captureId, const uint8_t srcMac[6], uint8_t* msg, uint32_t len) {
    RawTable& t = table();
    if (!t.lock.tryLockShared()) {
        RAW_LOG(UTL_LOG_ERROR, "sniffer %d is busy", captureId);
        return;
    }
    for (const RawSlot& s : t.slots) {
        if (!used(s) || s.capture_id != captureId) continue;
        drevik_sadp_peer_s peer{};
        std::snprintf(peer.iface, sizeof peer.iface, "%s", s.name);
        peer.sadp_type = DREVIK_SADP_TYPE_RAW;
        std::memcpy(&peer.addr, srcMac, 4);
        std::memcpy(&peer.port, srcMac + 4, 2);
        mirv_sadp_deliver(&peer, msg, len);
        break;
    }
    t.lock.unlock();
}

}  // namespace

int mirv_sniffer_start(const char* iface) {
    RawTable& t = table();
    t.lock.lockExclusive();
    int freeIndex = -1;
    for (int i = 0; i < static_cast<int>(MIRV_SADP_ADAPTER_SLOTS); ++i) {
        if (used(t.slots[i]) && std::strncmp(t.slots[i].name, iface, sizeof t.slots[i].name) == 0) {
            RAW_LOG(UTL_LOG_ERROR, "sniffer on %s is running", iface);
            t.lock.unlock();
            return DREVIK_SADP_RET_ALREADY;
        }
        if (!used(t.slots[i]) && freeIndex < 0) freeIndex = i;
    }
    if (freeIndex < 0) {
        RAW_LOG(UTL_LOG_ERROR, "no sniffer available");
        t.lock.unlock();
        return DREVIK_SADP_RET_NO_SLOT;
    }
    mirv_nic_info_s nic;
    if (mirv_sadp_get_nic_info(iface, &nic) != DREVIK_SADP_RET_SUCCESS) {
        RAW_LOG(UTL_LOG_ERROR, "get_nic_info failed");
        t.lock.unlock();
        return DREVIK_SADP_RET_SETUP_FAILED;
    }
    int captureId = 0;
    utl_sniffer_s* rec = utl_sniffer_start(iface, MIRV_SADP_ETHER_TYPE, nic.mac, onFrame, &captureId);
    if (!rec) {
        t.lock.unlock();
        return DREVIK_SADP_RET_SETUP_FAILED;
    }
    RAW_LOG(UTL_LOG_INFO, "sadp start ok (sadp=%p(%d), iface=%s)", static_cast<void*>(rec), captureId, iface);
    RawSlot& s = t.slots[freeIndex];
    std::snprintf(s.name, sizeof s.name, "%s", iface);
    s.ether_type = MIRV_SADP_ETHER_TYPE;
    s.capture_id = captureId;
    RAW_LOG(UTL_LOG_INFO, "sniffer %d on %s started", captureId, s.name);
    t.lock.unlock();
    return DREVIK_SADP_RET_SUCCESS;
}

int mirv_sniffer_stop(const char* iface) {
    RawTable& t = table();
    t.lock.lockExclusive();
    bool stopped = false;
    for (RawSlot& s : t.slots) {
        if (!used(s)) continue;
        if (iface && std::strncmp(s.name, iface, sizeof s.name) != 0) continue;
        utl_sniffer_stop(s.capture_id);
        RAW_LOG(UTL_LOG_INFO, "sniffer %d on %s stopped", s.capture_id, s.name);
        s = RawSlot{};
        stopped = true;
        if (iface) break;
    }
    t.lock.unlock();
    if (!stopped && iface) RAW_LOG(UTL_LOG_ERROR, "found no sniffer on %s", iface);
    return stopped ? DREVIK_SADP_RET_SUCCESS : DREVIK_SADP_RET_NOT_RUNNING;
}

int mirv_sniffer_send_data(const drevik_sadp_peer_s* peer, const uint8_t* msg, uint32_t len) {
    RawTable& t = table();
    if (!t.lock.tryLockShared()) {
        RAW_LOG(UTL_LOG_ERROR, "sniffer is busy");
        return DREVIK_SADP_RET_BUSY;
    }
    uint8_t dst[6];
    std::memcpy(dst, &peer->addr, 4);
    std::memcpy(dst + 4, &peer->port, 2);
    const bool everyAdapter = peer->iface[0] == '\0';
    bool tried = false;
    bool sent = false;
    for (const RawSlot& s : t.slots) {
        if (!used(s)) continue;
        if (!everyAdapter && std::strncmp(s.name, peer->iface, sizeof peer->iface) != 0) continue;
        tried = true;
        if (utl_sniffer_send(s.capture_id, dst, msg, len) == 0) sent = true;
        if (!everyAdapter) break;
    }
    t.lock.unlock();
    if (!tried) return DREVIK_SADP_RET_NOT_RUNNING;
    return sent ? DREVIK_SADP_RET_SUCCESS : DREVIK_SADP_RET_SEND_FAILED;
}
