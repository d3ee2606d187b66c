// The agent's messages to a client's WebSocket and their encoding into one
// finished frame: a JSON object with its keys in alphabetical order, byte
// arrays as padded Base64 (null when absent), written as a final, unmasked
// binary frame as a server sends it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "baselib/common/bytes.h"
#include "common/global/wsframe.h"
#include "uauser/callrecords.h"

namespace pellwin::global {

// JSON text encoded elsewhere, copied as it is.
struct RawJson {
    std::string text;
};
// A byte array by reference; none: null. The bytes must outlive the encoding.
struct ByteRef {
    const Bytes* bytes = nullptr;
};
// A frame by reference, as its record with the keys in declaration order.
struct PacketRef {
    const uauser::CallAVPacket* pkt = nullptr;
};

using WsValue = std::variant<std::nullptr_t, std::string, int64_t, uint64_t, bool, ByteRef, PacketRef, RawJson>;
// std::map keeps the keys sorted, which is the order the client expects.
using WsMsg = std::map<std::string, WsValue>;

// Appends the JSON of the message.
void AppendWsMsgJson(std::string& out, const WsMsg& msg);
void AppendCallAVPacketJson(std::string& out, const uauser::CallAVPacket& pkt);

// The whole frame, header and JSON, in one buffer from `start` on; the
// payload bytes are copied once, straight from the packet into it.
WsFramePtr EncodeWsFrame(const WsMsg& msg);

// The length of the frame header in front of a payload of n bytes.
size_t WsHeaderSize(size_t n);

}  // namespace pellwin::global
