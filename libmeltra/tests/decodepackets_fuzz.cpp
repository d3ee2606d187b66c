// Device packets as a camera may send them, through the decode thread's
// packet handling (the header check, the key-frame gate, decoder creation
// and decoding). The input is a list of records: one byte of kind, two of
// length (little-endian), then that many bytes:
//   kind % 4 == 0  the bytes are a whole packet, header included;
//   kind % 4 == 1  a real key frame with the bytes written over its start
//                  (corrupt or, when short, truncated NAL units);
//   kind % 4 == 2  G.711 of that odd or even length, codec by kind / 4 % 3 + 3;
//   kind % 4 == 3  a real frame of the stream, number = first byte.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core_video/pvprotodecodethread.h"
#include "fake_media/media_source.h"
#include "support/framepackets.h"
#include "support/fuzzrecords.h"

namespace {

// The packet handling on the fuzzer's thread, without the pause a display
// needs before a decoder is re-created.
class PacketHandler : public PvProtoDecodeThread {
public:
    PacketHandler() { setRecreatePause(0); }
    using PvProtoDecodeThread::handlePacket;
};

const std::vector<fake_media::Bytes>& stream() {
    static const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(8, 64, 48, 4);
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PacketHandler handler;
    const std::vector<fake_media::Bytes>& frames = stream();
    if (frames.empty()) return 0;
    meltra_test::forEachRecord(data, size, [&](uint8_t kind, const uint8_t* bytes, size_t length) {
        meltra_test::PacketPtr packet;
        switch (kind % 4) {
        case 0:
            packet = meltra_test::bytesPacket(bytes, length);
            break;
        case 1: {
            fake_media::Bytes frame = frames[0];
            if (length < frame.size() / 2) frame.resize(length + 4);
            std::memcpy(frame.data() + 4, bytes, std::min(length, frame.size() - 4));
            packet = meltra_test::videoPacket(fake_media::VideoCodec::H264, frame, 64, 48, kind);
            break;
        }
        case 2:
            packet = meltra_test::audioPacket(kind / 4 % 3 + 3, fake_media::Bytes(bytes, bytes + length), 8000,
                                              kind & 0x80 ? 1 : 0, kind / 16 % 3 + 1, kind);
            break;
        default:
            packet = meltra_test::videoPacket(fake_media::VideoCodec::H264,
                                              frames[length > 0 ? bytes[0] % frames.size() : 0], 64, 48, kind);
            break;
        }
        if (packet) handler.handlePacket(packet.get());
    });
    return 0;
}
