#include "broadcast/tolv_lan_settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <string>

#include "broadcast/tolv_net_adapter.h"
#include "common/utl_log.h"
#include "ostrel/settings.h"

namespace tolvan {

namespace {

const char* const TAG = "BC";

// Written at the service's start, before its threads run; read by them.
std::atomic<uint16_t> g_bcPort{TOLV_LAN_BC_PORT};
std::atomic<uint16_t> g_mcPort{TOLV_LAN_MC_PORT};
std::atomic<uint32_t> g_mcGroup{0};

uint16_t portSetting(const char* key, uint16_t fallback) {
    const long long port = ostrel::settings::integer(key);
    if (port > 0 && port <= 65535) return static_cast<uint16_t>(port);
    TLOGE(TAG, "setting %s %lld is no port; %u used", key, port, static_cast<unsigned>(fallback));
    return fallback;
}

uint32_t groupSetting(const char* key, const char* fallback) {
    const std::string text = ostrel::settings::text(key);
    in_addr group{};
    if (inet_pton(AF_INET, text.c_str(), &group) == 1 && IN_MULTICAST(ntohl(group.s_addr))) return group.s_addr;
    TLOGE(TAG, "setting %s is no multicast group; %s used", key, fallback);
    inet_pton(AF_INET, fallback, &group);
    return group.s_addr;
}

}  // namespace

void tolv_lan_load_settings() {
    g_bcPort = portSetting("tolvan_lan_broadcast_port", TOLV_LAN_BC_PORT);
    g_mcPort = portSetting("tolvan_lan_multicast_port", TOLV_LAN_MC_PORT);
    g_mcGroup = groupSetting("tolvan_lan_multicast_group", TOLV_LAN_MC_GROUP);
}

uint16_t tolv_lan_bc_port() { return g_bcPort; }

uint16_t tolv_lan_mc_port() { return g_mcPort; }

uint32_t tolv_lan_mc_group() {
    const uint32_t group = g_mcGroup;
    return group != 0 ? group : inet_addr(TOLV_LAN_MC_GROUP);
}

}  // namespace tolvan
