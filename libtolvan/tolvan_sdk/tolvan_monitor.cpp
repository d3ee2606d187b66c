#include "tolvan_monitor.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "broadcast/broadcast.h"
#include "common/utl_log.h"
#include "sadp/sadp.h"
#include "tolvan_internal.h"

namespace tolvan {

namespace {

const char* const TAG = "TOLVAN";

std::mutex g_monitorMutex;  // one reconciliation at a time; guards the table
tolv_net_adapter_s g_known[TOLV_LAN_SLOTS];
netadapters_watch_s* g_watch = nullptr;

void onChange(void*) { _network_connection_changed_callback(); }

}  // namespace

bool tolv_choose_address(const netadapter_s& a, uint32_t* addr, uint32_t* mask) {
    const netadapter_ipv4_s* first = nullptr;
    const netadapter_ipv4_s* last = nullptr;
    for (int i = 0; i < a.ipv4_count; ++i) {
        const netadapter_ipv4_s& e = a.ipv4[i];
        if (e.addr == 0 || e.mask == 0) continue;
        if (!first) first = &e;
        last = &e;
        if (a.gateway != 0 && (e.addr & e.mask) == (a.gateway & e.mask)) {
            *addr = e.addr;
            *mask = e.mask;
            return true;
        }
    }
    const netadapter_ipv4_s* pick = a.gateway != 0 ? last : first;
    if (!pick) return false;
    *addr = pick->addr;
    *mask = pick->mask;
    return true;
}

int tolv_enumerate_adapters(tolv_net_adapter_s* out, int max) {
    netadapter_s list[64];
    int n = netadapters_list(list, 64);
    if (n < 0) return 0;
    int count = 0;
    for (int i = 0; i < n && count < max; ++i) {
        const netadapter_s& a = list[i];
        if (a.loopback || !a.up || !a.running) continue;
        uint32_t addr = 0, mask = 0;
        if (!tolv_choose_address(a, &addr, &mask) || addr == 0) continue;
        tolv_net_adapter_s& r = out[count++];
        std::memset(&r, 0, sizeof(r));
        std::memcpy(r.id, a.name, strnlen(a.name, sizeof(a.name)));
        std::memcpy(r.mac, a.mac, a.mac_len < 8 ? a.mac_len : 8);
        r.addr = addr;
        r.mask = mask;
        r.gateway = a.gateway;
    }
    return count;
}

void _network_connection_changed_callback() {
    std::lock_guard<std::mutex> lock(g_monitorMutex);
    // More than the table holds is enumerated, so that an eleventh adapter is reported.
    tolv_net_adapter_s fresh[4 * TOLV_LAN_SLOTS];
    int n = tolv_enumerate_adapters(fresh, 4 * TOLV_LAN_SLOTS);
    uint32_t mask = tolvan_lan_mask();
    for (tolv_net_adapter_s& k : g_known) {
        if (!k.id[0]) continue;
        bool present = false;
        for (int i = 0; i < n; ++i) present = present || std::strcmp(fresh[i].id, k.id) == 0;
        if (present) continue;
        k.addr = 0;
        if (mask & (TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST)) broadcast_notify_network_change(&k, 0);
        std::memset(&k, 0, sizeof(k));
    }
    for (int i = 0; i < n; ++i) {
        tolv_net_adapter_s* slot = nullptr;
        for (tolv_net_adapter_s& k : g_known)
            if (k.id[0] && std::strcmp(k.id, fresh[i].id) == 0) slot = &k;
        if (slot) {
            if (slot->addr == fresh[i].addr) continue;
            slot->addr = fresh[i].addr;
            slot->mask = fresh[i].mask;
            slot->gateway = fresh[i].gateway;
            sadp_notify_network_change(&fresh[i], 1, mask);
            continue;
        }
        for (tolv_net_adapter_s& k : g_known) {
            if (!k.id[0]) {
                slot = &k;
                break;
            }
        }
        if (!slot) {
            TLOGE(TAG, "the num of network adapter is too much");
            continue;
        }
        *slot = fresh[i];
        sadp_notify_network_change(&fresh[i], 1, mask);
    }
}

void tolv_monitor_reannounce() {
    std::lock_guard<std::mutex> lock(g_monitorMutex);
    uint32_t mask = tolvan_lan_mask();
    for (tolv_net_adapter_s& k : g_known)
        if (k.id[0]) sadp_notify_network_change(&k, 1, mask);
}

bool tolv_monitor_create() {
    if (g_watch) return true;
    g_watch = netadapters_watch_start(onChange, nullptr);
    if (!g_watch) TLOGE(TAG, "adapter change watch could not start");
    return g_watch != nullptr;
}

void tolv_monitor_release() {
    netadapters_watch_stop(g_watch);
    g_watch = nullptr;
}

}  // namespace tolvan
