#pragma once
// Frame records and the 48-byte header in front of every queued A/V frame.
//
// A protocol callback hands a device one WyvVideoFrame or WyvAudioFrame
// (valid only during the call); the device copies it once into a packet of
// length + 56 bytes: the header, the frame at offset 48, 8 spare bytes. The
// header is little-endian and its layout is fixed: other libraries and
// recorded files read it. Readers tell video from audio by `kind` (below 4
// video, 4 audio) and take the frame length from `length`, never from the
// packet size.
#include <cstddef>
#include <cstdint>

#include "core_base/cordan_global.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the frame header is little-endian");

// One received video frame.
struct WyvVideoFrame {
    const uint8_t* data = nullptr;  // not owned
    uint32_t length = 0;
    int32_t codec = 0;              // 0 H.264, 1 H.265
    int32_t width = 0;
    int32_t height = 0;
    int32_t extra1 = 0;             // further picture field (cloud: frame-rate numerator)
    int32_t extra2 = 0;             // second further picture field
    int32_t frameType = 0;          // 0 key frame, 1 to 3 other frames
    int64_t timestamp = 0;          // ms, as the source delivers it
};

// One received audio frame.
struct WyvAudioFrame {
    const uint8_t* data = nullptr;  // not owned
    uint32_t length = 0;
    int32_t codec = 0;              // 3 G.711 A-law, 4 G.711 u-law; others pass through
    int32_t sampleRate = 0;         // Hz
    int32_t sampleWidth = 0;        // 0 eight bits, 1 sixteen, 2 thirty-two
    int32_t channels = 0;
    int64_t timestamp = 0;          // ms
};

constexpr uint32_t WyvMediaKindAudio = 4;
constexpr int WyvFrameHeaderSize = 48;
constexpr int WyvFramePacketOverhead = 56;  // header + 8 spare bytes after the frame

struct WyvFrameHeader {
    uint32_t reserved0 = 0;
    uint32_t kind = 0;       // video: frame type 0..3; audio: 4
    uint32_t length = 0;     // frame length
    int32_t codec = 0;       // video 0/1 (H.264/H.265); audio 3/4 (G.711 A/u)
    int32_t field16 = 0;     // video: width;              audio: sample rate
    int32_t field20 = 0;     // video: height;             audio: bits per sample
    int32_t field24 = 0;     // video: further field 1;    audio: channels
    int32_t field28 = 0;     // video: further field 2;    audio: channels x rate x bits
    int64_t timestamp = 0;   // ms
    uint32_t reserved40 = 0;
    uint32_t reserved44 = 0;
};

static_assert(sizeof(WyvFrameHeader) == WyvFrameHeaderSize, "header is 48 bytes");
static_assert(offsetof(WyvFrameHeader, kind) == 4 && offsetof(WyvFrameHeader, length) == 8 &&
                  offsetof(WyvFrameHeader, codec) == 12 && offsetof(WyvFrameHeader, field16) == 16 &&
                  offsetof(WyvFrameHeader, field28) == 28 && offsetof(WyvFrameHeader, timestamp) == 32 &&
                  offsetof(WyvFrameHeader, reserved40) == 40,
              "header layout is fixed");

// Bits per sample of an audio width code: 16 for 1, 32 for 2, 8 for any other.
CORDAN_EXPORT int32_t wyvAudioBitsPerSample(int32_t widthCode);

CORDAN_EXPORT WyvFrameHeader wyvVideoFrameHeader(const WyvVideoFrame& frame);
CORDAN_EXPORT WyvFrameHeader wyvAudioFrameHeader(const WyvAudioFrame& frame);

// Writes header, frame and the zeroed spare bytes into `packetData`, which
// must hold header.length + WyvFramePacketOverhead bytes. The one copy of the
// frame bytes.
CORDAN_EXPORT void wyvWriteFramePacket(uint8_t* packetData, const WyvFrameHeader& header, const uint8_t* frame);
