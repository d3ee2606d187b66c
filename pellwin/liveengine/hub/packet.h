// One published media or data message, made once and shared by every
// viewer's queue: never copied on the way out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "baselib/common/bytes.h"

namespace pellwin::liveengine::hub {

constexpr uint8_t kTypeAudio = 8;
constexpr uint8_t kTypeVideo = 9;
constexpr uint8_t kTypeData = 18;

struct Packet {
    uint8_t typeId = 0;
    uint32_t timestamp = 0;  // ms, as published
    Bytes body;              // the FLV tag body
    bool keyFrame = false;        // video: a key frame (sequence headers too)
    bool sequenceHeader = false;  // AVC/HEVC decoder configuration or AAC AudioSpecificConfig
};

using PacketPtr = std::shared_ptr<const Packet>;

// Reads the flags from the FLV tag body of an audio (8), video (9) or data
// (18) message.
PacketPtr MakePacket(uint8_t typeId, uint32_t timestamp, Bytes body);

// Codec names of an FLV tag body ("h264", "hevc", "aac", ...; empty when
// unknown).
std::string VideoCodecName(const Bytes& body);
std::string AudioCodecName(const Bytes& body);

}  // namespace pellwin::liveengine::hub
