/*
 * Builds outgoing messages by laying out their bodies big-endian and passing them to ChunkMessage,
 * so callers get bytes they can write as they are. The builders keep no state: the caller must
 * give the chunk size the peer expects at that moment and send the results in that order.
 */
#include "liveengine/rtmp/control.h"

namespace pellwin::liveengine::rtmp {
namespace {

// Appends the low k bytes of v, highest first: be(out, 0x0102, 2) appends 01 02.
void be(Bytes& out, uint32_t v, int k) {
    for (int i = k - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes u32(uint32_t v) {
    Bytes b;
    be(b, v, 4);
    return b;
}

}  // namespace

uint32_t ReadBe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// Cut at the default size, because the new size holds only for what follows this message.
Bytes SetChunkSizeMsg(uint32_t size) { return ChunkMessage(kControlCsid, 0, kSetChunkSize, 0, u32(size), kDefaultChunkSize); }

Bytes WindowAckSizeMsg(uint32_t size) { return ChunkMessage(kControlCsid, 0, kWindowAckSize, 0, u32(size), kDefaultChunkSize); }

Bytes SetPeerBandwidthMsg(uint32_t size, uint8_t limitType) {
    Bytes b = u32(size);
    b.push_back(limitType);
    return ChunkMessage(kControlCsid, 0, kSetPeerBandwidth, 0, b, kDefaultChunkSize);
}

Bytes AckMsg(uint32_t sequence) { return ChunkMessage(kControlCsid, 0, kAck, 0, u32(sequence), kOutChunkSize); }

// The body is 6 bytes, or 10 with withExtra; extra is ignored without that flag.
Bytes UserControlMsg(uint16_t event, uint32_t value, uint32_t extra, bool withExtra, size_t chunkSize) {
    Bytes b;
    be(b, event, 2);
    be(b, value, 4);
    if (withExtra) be(b, extra, 4);
    return ChunkMessage(kControlCsid, 0, kUserControl, 0, b, chunkSize);
}

Bytes CommandMsg(const std::vector<amf0::Value>& values, uint32_t streamId, size_t chunkSize) {
    return ChunkMessage(kCommandCsid, 0, kCommandAmf0, streamId, amf0::EncodeAll(values), chunkSize);
}

Bytes OnStatusMsg(const std::string& level, const std::string& code, const std::string& description,
                  uint32_t streamId, size_t chunkSize) {
    using amf0::Value;
    // Transaction number 0 marks a message that expects no reply.
    return CommandMsg({Value::String("onStatus"), Value::Number(0), Value::Null(),
                       Value::Object({{"level", Value::String(level)},
                                      {"code", Value::String(code)},
                                      {"description", Value::String(description)}})},
                      streamId, chunkSize);
}

}  // namespace pellwin::liveengine::rtmp
