#pragma once
// Raw Ethernet service (transport 4): frames of EtherType 0x9101, one capture
// record and capture thread per adapter; received messages go to the
// registered receive function while the table is locked shared.
#include <cstdint>

#include "mirv_sadp_defs.h"

// Under the table's lock: 100; 104 already started; 121 no free slot; 122
// no adapter information or the capture could not be opened.
int mirv_sniffer_start(const char* iface);

// Stops the named adapter, or every adapter when `iface` is null. 100 when a
// slot was stopped; 103 otherwise ("found no sniffer on %s" for a name).
int mirv_sniffer_stop(const char* iface);

// Sends `msg` as a frame to the MAC address in the peer's addr and port, on
// the adapter the peer names or every started one when the name is empty.
// 100 when one frame went out, 123 when none did, 103 when no slot matched,
// 136 during a start or stop.
int mirv_sniffer_send_data(const drevik_sadp_peer_s* peer, const uint8_t* msg, uint32_t len);
