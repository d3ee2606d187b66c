#pragma once
// The 40-byte message header: building, the validity check, and the two
// dispatchers of received messages (TCP connections and LAN).
#include <cstdint>

#include "tolvan_sdk.h"

namespace tolvan {

static_assert(sizeof(tolv_msg_head_s) == 40, "message header is 40 bytes");
static_assert(sizeof(tolv_lan_peer_s) == 32, "LAN peer record is 32 bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire format is read in place on little-endian hosts");

tolv_msg_head_s tolv_msg_head(uint8_t major, uint8_t minor, uint32_t param, uint64_t cookie);
inline uint16_t tolv_cmd_word(const tolv_msg_head_s& h) { return static_cast<uint16_t>(h.major << 8 | h.minor); }

// 1 when `msg` is a whole valid message of `len` bytes, else 0 (logged).
int _check_msg_valid(const uint8_t* msg, int len);

// Media bodies: a header of at least 32 bytes (its length H first), then F
// frame bytes; used only when H + F is the body length.
bool tolv_parse_video(const uint8_t* body, uint32_t len, tolv_video_frame_s* out);
bool tolv_parse_audio(const uint8_t* body, uint32_t len, tolv_audio_frame_s* out);

// Dispatcher of a data frame received on a TCP connection: the major number
// of a valid message, 255 for an invalid one.
int _func_recv_data_callback(void* handle, uint8_t* msg, int len, void* user);
// Dispatcher of every received LAN message.
void _func_lan_data_callback(const tolv_lan_peer_s* peer, uint8_t* msg, int len);

}  // namespace tolvan
