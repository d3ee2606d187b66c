#include "mirv_sadp_context.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<MIRV_GET_NIC_INFO_FUNC> g_nicInfo{nullptr};
std::atomic<mirv_sadp_recv_func> g_recv{nullptr};

}  // namespace

void mirv_sadp_set_nic_info_func(MIRV_GET_NIC_INFO_FUNC func) { g_nicInfo.store(func); }

void mirv_sadp_set_recv_func(mirv_sadp_recv_func func) { g_recv.store(func); }

int mirv_sadp_get_nic_info(const char* iface, mirv_nic_info_s* out) {
    std::memset(out, 0, sizeof *out);
    MIRV_GET_NIC_INFO_FUNC func = g_nicInfo.load();
    if (!func) return -1;
    int rc = func(iface, out);
    // The record's texts are read as C strings; a callback that filled them
    // to the brim must not make us read past them.
    out->ip[sizeof out->ip - 1] = '\0';
    out->netmask[sizeof out->netmask - 1] = '\0';
    out->gateway[sizeof out->gateway - 1] = '\0';
    return rc;
}

void mirv_sadp_deliver(const drevik_sadp_peer_s* peer, uint8_t* msg, uint32_t len) {
    mirv_sadp_recv_func func = g_recv.load();
    if (func) func(peer, msg, len);
}
