#pragma once
// Frame reader of the WebSocket transport: cuts a TCP byte stream into
// frames (masked or not; 7-, 16- and 64-bit lengths, of a 64-bit length the
// low 32 bits) and hands each whole payload, unmasked, to its callback.
// Headers and payloads may be split over any number of calls. One reader
// belongs to one connection and is used by one thread.
//
// Fragmented messages, as standard peers send large ones: a text or binary
// frame without FIN starts a message, continuation frames (opcode 0) add to
// it, the one with FIN ends it, and the callback gets the joined message
// once, with the first frame's opcode. Control frames (opcode 8 and above)
// may stand between the fragments and are handed over as they come. The
// joined message is bounded by the same maximum as one frame. A message over
// it, a continuation without a start, or a new start inside an unfinished
// message delivers nothing of the message and ends the stream. Frames with
// FIN set outside a message are delivered as they are.
#include <atomic>
#include <cstdint>

struct wsframe_wrap_s;

// One frame: the payload (valid during the call), its length and opcode.
// A negative result stops the call that delivered it.
typedef int (*wsframe_wrap_frame_fn)(wsframe_wrap_s* reader, uint64_t usrid, uint8_t* payload, uint32_t len,
                                     uint32_t opcode);

enum { WSFRAME_HEAD_MAX = 14 };

struct wsframe_wrap_s {
    uint32_t maxframelen;  // 0: no limit
    uint32_t opcode;  // of the current frame
    uint32_t headcomplete;
    uint32_t firsttwo;  // the first two header bytes are held
    uint32_t headheld;
    uint32_t headneed;  // 2 at rest
    uint8_t head[WSFRAME_HEAD_MAX];
    uint8_t masked;
    uint8_t maskkey[4];
    uint32_t payloadlen;
    uint32_t payloadmissing;
    uint8_t* partial;  // payload of a frame that arrives over several calls
    uint32_t partialheld;
    uint8_t fin;  // of the current frame
    uint8_t fragment;  // the current frame's payload goes into `message`
    uint32_t msgopcode;  // opcode of the message being joined; 0: none
    uint8_t* message;  // the fragments so far
    uint32_t msglen;
    uint32_t msgcap;
    wsframe_wrap_frame_fn callback;
    std::atomic<uint64_t> usrid;  // the connection's node id
};

// Results of wsframe_wrap_in_stream_real.
enum {
    WSFRAME_OK = 0,  // everything read; a header may be incomplete
    WSFRAME_BAD_ARG = -1,
    WSFRAME_CALLBACK_REFUSED = -2,
    WSFRAME_PARTIAL_PENDING = -3,  // a payload is still missing bytes
    WSFRAME_PARTIAL_DONE = -4,  // a pending payload completed, nothing left
    WSFRAME_NOTHING_LEFT = -5,
    WSFRAME_OVER_MAX = -6,  // the stream cannot be read on from here
    WSFRAME_NO_MEMORY = -7,  // the same
    WSFRAME_PARTIAL_STARTED = -8,
    WSFRAME_BAD_FRAGMENT = -9,  // a stray continuation or a start inside a message; the same
};

// A reader, or null when memory is short or the callback is missing.
wsframe_wrap_s* wsframe_wrap_create(uint32_t maxframelen, wsframe_wrap_frame_fn callback);
int wsframe_wrap_destroy(wsframe_wrap_s* reader);
int wsframe_wrap_set_usrdata(wsframe_wrap_s* reader, uint64_t usrid);

// Reads `len` bytes; masked payloads are unmasked in place in `data`. Every
// frame of the call is delivered.
int wsframe_wrap_in_stream_real(wsframe_wrap_s* reader, uint8_t* data, int len);

// data[i] ^= key[i mod 4]. 0; -1 for a missing pointer.
int wsframe_wrap_mask(const uint8_t* key, uint8_t* data, uint32_t len);
// target[i] ^= source[i].
void xor_bytes(const uint8_t* source, uint8_t* target, uint32_t len);
