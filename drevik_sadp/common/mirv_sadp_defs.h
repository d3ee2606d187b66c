#pragma once
// Sizes and constants the search library's modules share.
#include <cstdint>

#include "drevik/drevik_sadp.h"

enum : uint32_t {
    MIRV_SADP_HEAD_LEN = 64,
    MIRV_SADP_MAX_PAYLOAD = 1280,  // plain payload, or encrypted payload after padding
    MIRV_SADP_MAX_MSG = MIRV_SADP_HEAD_LEN + MIRV_SADP_MAX_PAYLOAD,  // 1344, one datagram
    MIRV_SADP_ADAPTER_SLOTS = 10,  // per transport
    MIRV_SADP_ETHER_TYPE = 0x9101,
    MIRV_SADP_ETHER_HEAD_LEN = 14,
    MIRV_SADP_MIN_FRAME = MIRV_SADP_ETHER_HEAD_LEN + MIRV_SADP_HEAD_LEN,  // 78
    MIRV_SADP_MAX_FRAME = 1513,
    MIRV_SADP_MAX_RAW_MSG = MIRV_SADP_MAX_FRAME - MIRV_SADP_ETHER_HEAD_LEN,  // 1499
};

// What both transports hand every received message to: the sender, and the
// message (writable, followed by at least one spare byte).
typedef void (*mirv_sadp_recv_func)(const drevik_sadp_peer_s* peer, uint8_t* msg, uint32_t len);
