#pragma once
// The two callbacks the transports need from the interface layer: adapter
// information, and where received messages go. Set once by drevik_sadp_init
// (or a test), read by every thread.
#include "mirv_sadp_defs.h"

void mirv_sadp_set_nic_info_func(MIRV_GET_NIC_INFO_FUNC func);
void mirv_sadp_set_recv_func(mirv_sadp_recv_func func);

// Zeroes `out` and asks the NIC information callback; -1 without one.
int mirv_sadp_get_nic_info(const char* iface, mirv_nic_info_s* out);

// Hands a received message on; dropped when nothing is registered.
void mirv_sadp_deliver(const drevik_sadp_peer_s* peer, uint8_t* msg, uint32_t len);
