// Device packets as a camera may send them, into an open device MP4 writer on
// the fuzzer's own thread: the header check, toFFmpegAVPacket, the stamp
// rules, the AAC encoder and the muxer. Each input gets a writer and a file
// of its own, so a finding comes back from its input alone. The input is a
// list of records: one
// byte of kind, two of length (little-endian), then that many bytes:
//   kind % 4 == 0  the bytes are a whole packet, header included, queued
//                  and written through writeData and save;
//   kind % 4 == 1  the same handed to toFFmpegAVPacket directly;
//   kind % 4 == 2  a header with the kind's fields and a length from the
//                  first bytes, which may not match the payload behind it;
//   kind % 4 == 3  a real frame of the stream (number = first byte) or
//                  G.711 of that length, stamped from the bytes.
#include <QDir>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

#include "core_videosave/pvprotosavemp4.h"
#include "fake_media/media_source.h"
#include "support/framepackets.h"
#include "support/fuzzrecords.h"

namespace {

class SyncWriter : public PvProtoSaveMp4 {
public:
    SyncWriter() {
        setPara(WyvVideoEncPara{WyvCodecH264, 64, 48, 25, 1, 0}, WyvAudioEncPara{WyvCodecG711A, 8000, 16, 1}, 0);
        fileName = QDir::tempPath() + QStringLiteral("/meltra_savemp4packets_fuzz_%1.mp4").arg(getpid());
        init();
    }
    ~SyncWriter() override {
        close();
        QFile::remove(fileName);
    }
    void drain() {
        while (queuedPackets() > 0) save();
    }
};

const std::vector<fake_media::Bytes>& stream() {
    static const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(8, 64, 48, 4);
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<fake_media::Bytes>& frames = stream();
    if (frames.empty()) return 0;
    SyncWriter writer;
    AVPacket* out = av_packet_alloc();
    meltra_test::forEachRecord(data, size, [&](uint8_t kind, const uint8_t* bytes, size_t length) {
        meltra_test::PacketPtr packet;
        switch (kind % 4) {
        case 0:
        case 1:
            packet = meltra_test::bytesPacket(bytes, length);
            break;
        case 2: {
            WyvFrameHeader h;
            h.kind = kind / 4 % 6;
            h.codec = kind / 32 % 6;
            h.field16 = kind & 0x40 ? 8000 : 64;
            h.field20 = kind & 0x40 ? 16 : 48;
            h.field24 = 1;
            uint32_t claimed = 0;
            if (length >= 4) std::memcpy(&claimed, bytes, 4);
            h.length = length >= 4 ? claimed % 70000 : 0;
            h.timestamp = static_cast<int64_t>(kind) * 1000;
            packet = meltra_test::headerPacket(h, fake_media::Bytes(bytes, bytes + length));
            break;
        }
        default: {
            int64_t stamp = 0;
            if (length >= 8) std::memcpy(&stamp, bytes, 8);
            if (kind & 0x80)
                packet = meltra_test::audioPacket(meltra_test::kHeaderG711A, fake_media::Bytes(bytes, bytes + length),
                                                  8000, 0, 1, stamp);
            else
                packet = meltra_test::videoPacket(fake_media::VideoCodec::H264,
                                                  frames[(length > 0 ? bytes[0] : 0) % frames.size()], 64, 48, stamp);
            break;
        }
        }
        if (!packet) return;
        if (kind % 4 == 1) {
            if (writer.toFFmpegAVPacket(packet.get(), out)) writer.writeToFile(out);
            av_packet_unref(out);
        } else if (!writer.writeData(packet.get())) {
            writer.drain();
        }
    });
    writer.drain();
    av_packet_free(&out);
    return 0;
}
