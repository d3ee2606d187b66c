// The protocol control and user control messages, and the command and
// status messages both ends exchange, as whole chunked messages ready to
// send (control on chunk stream 2, commands on 3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "liveengine/rtmp/amf0.h"
#include "liveengine/rtmp/chunk.h"

namespace pellwin::liveengine::rtmp {

constexpr uint32_t kControlCsid = 2;
constexpr uint32_t kCommandCsid = 3;
constexpr uint32_t kAudioCsid = 4;
constexpr uint32_t kDataCsid = 5;
constexpr uint32_t kVideoCsid = 6;
constexpr uint32_t kMediaStreamId = 1;
constexpr uint32_t kWindowSize = 5000000;

// User control events.
constexpr uint16_t kStreamBegin = 0;
constexpr uint16_t kStreamEOF = 1;
constexpr uint16_t kSetBufferLength = 3;
constexpr uint16_t kPingRequest = 6;
constexpr uint16_t kPingResponse = 7;

// Control messages are chunked with the size in force on the sending side:
// give it (the default 128 before our SetChunkSize went out).
Bytes SetChunkSizeMsg(uint32_t size);
Bytes WindowAckSizeMsg(uint32_t size);
Bytes SetPeerBandwidthMsg(uint32_t size, uint8_t limitType);
Bytes AckMsg(uint32_t sequence);
Bytes UserControlMsg(uint16_t event, uint32_t value, uint32_t extra = 0, bool withExtra = false,
                     size_t chunkSize = kOutChunkSize);
// A command (type 20) with its values, on the given message stream.
Bytes CommandMsg(const std::vector<amf0::Value>& values, uint32_t streamId, size_t chunkSize = kOutChunkSize);
// onStatus(0, null, {level, code, description}).
Bytes OnStatusMsg(const std::string& level, const std::string& code, const std::string& description,
                  uint32_t streamId, size_t chunkSize = kOutChunkSize);

uint32_t ReadBe32(const uint8_t* p);

}  // namespace pellwin::liveengine::rtmp
