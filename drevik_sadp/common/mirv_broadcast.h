#pragma once
// UDP broadcast service (transport 1): one socket per adapter, tied to the
// adapter, sending to 255.255.255.255; one receive thread serves every
// adapter and hands each datagram to the registered receive function.
#include <cstdint>

#include "mirv_sadp_defs.h"

// Under the table's lock: 100; 104 already started; 121 no free slot; 252 no
// adapter address; 122 socket set-up failed.
int mirv_broadcast_start(const char* iface);

// Stops the named adapter, or every adapter when `iface` is null. 100 when a
// slot was stopped, else 103.
int mirv_broadcast_stop(const char* iface);

// Sends `msg` to 255.255.255.255 and the peer's port on the adapter the peer
// names, or on every started adapter when its name is empty. 100 when one
// send delivered the whole message, 123 when none did, 103 when no slot
// matched, 136 during a start or stop, 111 for port 0.
int mirv_broadcast_send_data(const drevik_sadp_peer_s* peer, const uint8_t* msg, uint32_t len);
