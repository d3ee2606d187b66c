#pragma once
// Raw-Ethernet LAN service: one packet capture per adapter, frames of
// EtherType 0x8030 in and out.
#include <pcap/pcap.h>

#include "broadcast/tolv_net_adapter.h"

namespace tolvan {

int sadp_start(const char* name, tolv_lan_handler handler);
void sadp_stop();
bool sadp_running();
// Forwards to the UDP service when `mask` has a UDP kind; opens a capture for
// a new adapter when it has raw Ethernet.
void sadp_notify_network_change(const tolv_net_adapter_s* adapter, int up, uint32_t mask);
// 100, 104, 107, or 0 for refused data.
int sadp_send_data(const tolv_lan_peer_s* peer, const uint8_t* msg, int len);
// The capture callback; `user` is the capture slot.
void _packet_handler(u_char* user, const struct pcap_pkthdr* header, const u_char* packet);
// For the fuzz target: a slot with this MAC that the handler dispatches for.
void* sadp_test_slot(const uint8_t mac[6]);

}  // namespace tolvan
