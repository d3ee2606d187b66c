// FLV framing: the file header, tag headers, previous-tag sizes and the
// first bytes of audio and video tag bodies.
#pragma once

#include <array>
#include <cstdint>

#include "baselib/common/bytes.h"

namespace pellwin::liveengine::flv {

constexpr uint8_t kCodecAvc = 7;
constexpr uint8_t kCodecHevc = 12;
constexpr uint8_t kSoundAac = 10;
// AAC's first byte: sound format 10; rate, size and channel bits are fixed
// for AAC, the AudioSpecificConfig tells the truth.
constexpr uint8_t kAacTagHeader = 0xAF;
constexpr uint8_t kPacketSequenceHeader = 0;
constexpr uint8_t kPacketData = 1;
constexpr size_t kFileHeaderSize = 9;
constexpr size_t kTagHeaderSize = 11;
constexpr uint32_t kMaxTagData = 0xFFFFFF;

// "FLV", version 1, the audio and video flags, header size 9, then
// PreviousTagSize0.
std::array<uint8_t, kFileHeaderSize + 4> FileHeader(bool audio, bool video);
// Type, 24-bit data size, timestamp with its extension byte, stream id 0.
std::array<uint8_t, kTagHeaderSize> TagHeader(uint8_t type, uint32_t dataSize, uint32_t timestamp);
std::array<uint8_t, 4> PreviousTagSize(uint32_t size);
// Frame type and codec id, packet type, composition time 0.
std::array<uint8_t, 5> VideoTagHeader(bool keyFrame, uint8_t codecId, uint8_t packetType);

void PutBe32(uint8_t* p, uint32_t v);

}  // namespace pellwin::liveengine::flv
