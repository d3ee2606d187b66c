#pragma once
// Device packets as libcordan makes them (frame header, frame, 8 spare
// bytes), over frames of tools/fake_media, and packets with any header for
// the checks of broken input.
#include <cstdint>
#include <memory>
#include <vector>

#include "core_base/wyvavpacket.h"
#include "core_base/wyvframeheader.h"
#include "fake_media/media_source.h"

namespace meltra_test {

struct PacketFree {
    void operator()(AVPacket* packet) const { wyvav_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Header codec numbers of the device layer.
constexpr int kHeaderH264 = 0;
constexpr int kHeaderH265 = 1;
constexpr int kHeaderG711A = 3;
constexpr int kHeaderG711U = 4;
constexpr int kHeaderPcm = 5;

int headerCodecOf(fake_media::VideoCodec codec);

// A video packet; the kind is 0 for a key frame (found in the frame's own
// units), else 1.
PacketPtr videoPacket(fake_media::VideoCodec codec, const fake_media::Bytes& frame, int width, int height,
                      int64_t timestamp);
// An audio packet; widthCode 1 is 16 bits per sample, 0 eight.
PacketPtr audioPacket(int codec, const fake_media::Bytes& frame, int sampleRate, int widthCode, int channels,
                      int64_t timestamp);
// The packets of a video stream, time stamps from `start` in steps of 40 ms.
std::vector<PacketPtr> videoPackets(fake_media::VideoCodec codec, const std::vector<fake_media::Bytes>& frames,
                                    int width, int height, int64_t start = 1000);
// A packet made of exactly these bytes.
PacketPtr bytesPacket(const uint8_t* data, size_t size);
// A packet with the header as given, the payload behind it and `packetSize`
// bytes in all (-1: header + payload + 8 spare bytes).
PacketPtr headerPacket(const WyvFrameHeader& header, const fake_media::Bytes& payload, int packetSize = -1);

}  // namespace meltra_test
