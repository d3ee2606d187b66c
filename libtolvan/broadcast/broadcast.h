#pragma once
// UDP LAN service: per adapter a broadcast and a multicast socket, one
// receive thread for all of them.
#include <pthread.h>

#include "tolv_net_adapter.h"

namespace tolvan {

// Listen ports: negative = that kind off, 0 = any. 100, 103 or 105.
int broadcast_start(int bc_port, int mc_port, tolv_lan_handler handler);
void broadcast_stop();
bool broadcast_running();
// Enters, updates or downs an adapter; the receive thread opens and closes its sockets.
void broadcast_notify_network_change(const tolv_net_adapter_s* adapter, int up);
// 100, 103, 104, 107 or 112.
int broadcast_send_data(const tolv_lan_peer_s* peer, const uint8_t* msg, int len);
// The receive thread (tests interrupt its wait with a signal).
pthread_t broadcast_recv_thread();

}  // namespace tolvan
