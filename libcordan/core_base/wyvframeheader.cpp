#include "core_base/wyvframeheader.h"

#include <cstring>

int32_t wyvAudioBitsPerSample(int32_t widthCode) {
    switch (widthCode) {
    case 1:
        return 16;
    case 2:
        return 32;
    default:
        return 8;
    }
}

WyvFrameHeader wyvVideoFrameHeader(const WyvVideoFrame& frame) {
    WyvFrameHeader h;
    h.kind = static_cast<uint32_t>(frame.frameType);
    h.length = frame.length;
    h.codec = frame.codec;
    h.field16 = frame.width;
    h.field20 = frame.height;
    h.field24 = frame.extra1;
    h.field28 = frame.extra2;
    h.timestamp = frame.timestamp;
    return h;
}

WyvFrameHeader wyvAudioFrameHeader(const WyvAudioFrame& frame) {
    WyvFrameHeader h;
    h.kind = WyvMediaKindAudio;
    h.length = frame.length;
    h.codec = frame.codec;
    h.field16 = frame.sampleRate;
    const int32_t bits = wyvAudioBitsPerSample(frame.sampleWidth);
    h.field20 = bits;
    h.field24 = frame.channels;
    // A camera may send any numbers here; the product is kept to its low
    // 32 bits instead of overflowing.
    const uint64_t rate = static_cast<uint64_t>(static_cast<int64_t>(frame.channels)) *
                          static_cast<uint64_t>(static_cast<int64_t>(frame.sampleRate)) *
                          static_cast<uint64_t>(bits);
    h.field28 = static_cast<int32_t>(static_cast<uint32_t>(rate));
    h.timestamp = frame.timestamp;
    return h;
}

void wyvWriteFramePacket(uint8_t* packetData, const WyvFrameHeader& header, const uint8_t* frame) {
    std::memcpy(packetData, &header, sizeof header);
    if (header.length > 0) {
        if (frame) std::memcpy(packetData + WyvFrameHeaderSize, frame, header.length);
        else std::memset(packetData + WyvFrameHeaderSize, 0, header.length);
    }
    std::memset(packetData + WyvFrameHeaderSize + header.length, 0, WyvFramePacketOverhead - WyvFrameHeaderSize);
}
