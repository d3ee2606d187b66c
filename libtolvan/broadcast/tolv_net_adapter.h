#pragma once
// One network adapter as the LAN services and the adapter monitor know it.
#include <cstdint>

#include "tolvan_sdk.h"

namespace tolvan {

struct tolv_net_adapter_s {
    char id[64];     // the interface name
    uint8_t mac[8];  // normally 6 bytes used
    uint32_t addr;   // network order
    uint32_t mask;
    uint32_t gateway;
};

// Every received LAN message goes to such a handler (the LAN dispatcher).
using tolv_lan_handler = void (*)(const tolv_lan_peer_s* peer, uint8_t* msg, int len);

constexpr int TOLV_LAN_SLOTS = 10;
constexpr int TOLV_LAN_RECV_BUF = 1320;
constexpr int TOLV_LAN_UDP_MAX = 1319;
constexpr int TOLV_LAN_RAW_MAX = 1280;
constexpr int TOLV_LAN_RAW_MIN = 46;
constexpr uint16_t TOLV_LAN_ETHERTYPE = 0x8030;
// Defaults of the LAN settings (tolv_lan_settings.h), used for a bad value.
constexpr uint16_t TOLV_LAN_BC_PORT = 38600;
constexpr uint16_t TOLV_LAN_MC_PORT = 38601;
constexpr const char* TOLV_LAN_MC_GROUP = "239.255.255.250";

}  // namespace tolvan
