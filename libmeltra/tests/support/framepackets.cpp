/*
 * Builds owned packets for the decoder tests. The video and audio builders derive a header through
 * ScriptedDevice and let framePacket() write header and frame, while headerPacket() lays out raw
 * bytes itself and passes them to bytesPacket(), so its header may contradict the payload. A
 * failed allocation gives a null pointer.
 */
#include "support/framepackets.h"

#include <algorithm>
#include <cstring>

#include "fake_media/media_check.h"
#include "scripted_device/scripteddevice.h"

namespace meltra_test {

namespace {

PacketPtr framePacket(const WyvFrameHeader& header, const uint8_t* frame) {
    PacketPtr packet(wyvav_packet_alloc());
    // The size follows header.length, so the header has to describe the very frame that is passed
    // along.
    if (!packet || wyvav_new_packet(packet.get(), static_cast<int>(header.length) + WyvFramePacketOverhead) < 0)
        return nullptr;
    wyvWriteFramePacket(packet->data, header, frame);
    return packet;
}

}  // namespace

int headerCodecOf(fake_media::VideoCodec codec) {
    return codec == fake_media::VideoCodec::H265 ? kHeaderH265 : kHeaderH264;
}

PacketPtr videoPacket(fake_media::VideoCodec codec, const fake_media::Bytes& frame, int width, int height,
                      int64_t timestamp) {
    return framePacket(wyvVideoFrameHeader(ScriptedDevice::videoFrame(codec, frame, width, height, timestamp)),
                       frame.data());
}

PacketPtr audioPacket(int codec, const fake_media::Bytes& frame, int sampleRate, int widthCode, int channels,
                      int64_t timestamp) {
    return framePacket(
        wyvAudioFrameHeader(ScriptedDevice::audioFrame(codec, frame, sampleRate, widthCode, channels, timestamp)),
        frame.data());
}

std::vector<PacketPtr> videoPackets(fake_media::VideoCodec codec, const std::vector<fake_media::Bytes>& frames,
                                    int width, int height, int64_t start) {
    // Frames 0, 1 and 2 get 1000, 1040 and 1080 with the default start. A packet that could not be
    // made stays in the list as null, so indexes still match the frames.
    std::vector<PacketPtr> out;
    for (size_t i = 0; i < frames.size(); ++i)
        out.push_back(videoPacket(codec, frames[i], width, height, start + 40 * static_cast<int64_t>(i)));
    return out;
}

PacketPtr bytesPacket(const uint8_t* data, size_t size) {
    PacketPtr packet(wyvav_packet_alloc());
    if (!packet || wyvav_new_packet(packet.get(), static_cast<int>(size)) < 0) return nullptr;
    if (size > 0) std::memcpy(packet->data, data, size);
    return packet;
}

PacketPtr headerPacket(const WyvFrameHeader& header, const fake_media::Bytes& payload, int packetSize) {
    const size_t size = packetSize >= 0 ? static_cast<size_t>(packetSize)
                                        : WyvFrameHeaderSize + payload.size() + (WyvFramePacketOverhead - WyvFrameHeaderSize);
    // Zero-filled, so whatever header and payload do not cover, such as the spare bytes, reads as
    // 0.
    std::vector<uint8_t> bytes(size, 0);
    // Both copies are cut to the packet size: 10 bytes in all hold just the first 10 of a longer
    // header and no payload, and a size of sizeof header + 5 takes 5 payload bytes. The header's
    // length field is left as given.
    std::memcpy(bytes.data(), &header, std::min(size, sizeof header));
    if (size > sizeof header && !payload.empty())
        std::memcpy(bytes.data() + sizeof header, payload.data(), std::min(size - sizeof header, payload.size()));
    return bytesPacket(bytes.data(), bytes.size());
}

}  // namespace meltra_test
