#pragma once
// Packet-capture layer of the raw Ethernet service: one capture record per
// started adapter, opened on the capture device whose name equals the
// adapter's, filtered on one EtherType, with its own capture thread. The
// records sit in one process-wide list with its own read-write lock.
#include <cstdint>

// Gets every frame that passed the length and destination checks: the
// record's id, the source MAC, and the message behind the 14-byte Ethernet
// header (writable, followed by a spare zero byte).
typedef void (*utl_sniffer_recv_func)(int capture_id, const uint8_t src_mac[6], uint8_t* msg, uint32_t len);

struct utl_sniffer_s;

// Opens the capture and starts its thread. The new record, with its id
// (positive) in *capture_id; null when the device, the capture or the filter
// cannot be set up (logged).
utl_sniffer_s* utl_sniffer_start(const char* iface, uint16_t ether_type, const uint8_t mac[6],
                                 utl_sniffer_recv_func recv, int* capture_id);

// Breaks the record's capture loop, waits for its thread, closes and frees
// it. 0, or -1 when no record has that id.
int utl_sniffer_stop(int capture_id);

// Sends one frame from the record's adapter: destination, the adapter's MAC,
// the EtherType, the message. 0 or -1 ("find no sadp %d", "invalid param
// (data=%p, len=%d)", "send packet failed: %s").
int utl_sniffer_send(int capture_id, const uint8_t dst_mac[6], const uint8_t* msg, uint32_t len);
