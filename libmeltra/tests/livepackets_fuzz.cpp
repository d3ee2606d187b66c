// Device packets as a camera may send them, through a Drevik live thread's
// packet path on the fuzzer's thread: the header check, the end of the
// stream, the decode feed, the codec update and the recording decisions
// (starts, splits by size, codec and sound, stops) with real recorders. The
// input is a list of records: one byte of kind, two of length
// (little-endian), then that many bytes:
//   kind % 4 == 0  the bytes are a whole packet, header included;
//   kind % 4 == 1  a header with the kind's fields, a length from the first
//                  bytes (which may not fit) and the bytes behind it;
//   kind % 4 == 2  a real frame (number = first byte) of one of two sizes,
//                  stamped from the bytes;
//   kind % 4 == 3  switches: preview, either recording, sound, and the
//                  device's stored codec parameters from the bytes.
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core_live/dreviklivethread.h"
#include "fake_media/media_source.h"
#include "support/framepackets.h"
#include "support/fuzzrecords.h"
#include "support/livethreads.h"

namespace {

class PacketPath : public DrevikLiveThread {
public:
    PacketPath() {
        bindDevice(rig.facade);
        setStreamChannel(0, 0);
        setReadTimeout(50);
        setSavePath(0, folder.filePath("manual"));
        setSavePath(1, folder.filePath("auto"));
        openDecoder();
    }
    ~PacketPath() override {
        closeAllMP4();
        closeDecoder();
    }
    using DrevikLiveThread::handlePacket;
    // A fresh folder now and then keeps the disk use small.
    void next() {
        if (++inputs_ % 64 != 0) return;
        closeAllMP4();
        for (const char* type : {"manual", "auto"}) QDir(folder.filePath(type)).removeRecursively();
    }

    QTemporaryDir folder;
    meltra_test::LiveRig rig;

private:
    int inputs_ = 0;
};

struct Streams {
    std::vector<fake_media::Bytes> small = fake_media::makeH264Frames(6, 64, 48, 3);
    std::vector<fake_media::Bytes> large = fake_media::makeH264Frames(6, 96, 64, 3);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PacketPath path;
    static const Streams streams;
    if (streams.small.empty() || streams.large.empty()) return 0;
    path.next();
    meltra_test::forEachRecord(data, size, [&](uint8_t kind, const uint8_t* bytes, size_t length) {
        meltra_test::PacketPtr packet;
        switch (kind % 4) {
        case 0:
            packet = meltra_test::bytesPacket(bytes, length);
            break;
        case 1: {
            WyvFrameHeader h;
            h.kind = kind / 4 % 6;
            h.codec = kind / 32 % 7;
            h.field16 = kind & 0x40 ? 8000 : 64;
            h.field20 = kind & 0x40 ? 16 : 48;
            h.field24 = kind & 0x80 ? 2 : 1;
            uint32_t claimed = 0;
            if (length >= 4) std::memcpy(&claimed, bytes, 4);
            h.length = claimed % 70000;
            h.timestamp = static_cast<int64_t>(claimed) * 7;
            packet = meltra_test::headerPacket(h, fake_media::Bytes(bytes, bytes + length));
            break;
        }
        case 2: {
            const bool large = kind & 0x80;
            const std::vector<fake_media::Bytes>& frames = large ? streams.large : streams.small;
            int64_t stamp = 0;
            if (length >= 9) std::memcpy(&stamp, bytes + 1, 8);
            packet = meltra_test::videoPacket(fake_media::VideoCodec::H264,
                                              frames[(length > 0 ? bytes[0] : 0) % frames.size()], large ? 96 : 64,
                                              large ? 64 : 48, stamp);
            break;
        }
        default: {
            path.previewRef() = (kind & 0x10) ? 1 : 0;
            if (kind & 0x20) path.recordStart(0);
            else path.recordStop(0);
            if (kind & 0x40) path.recordStart(1);
            else path.recordStop(1);
            path.setSaveAudio(0, kind & 0x80);
            if (length >= 8) {
                WyvVideoEncPara v{WyvAVCodecID(bytes[0] % 3), bytes[1] * 4, bytes[2] * 4, 25, 1, 0};
                WyvAudioEncPara a{WyvAVCodecID(32 + bytes[3] % 5), bytes[4] * 100, bytes[5] % 17, bytes[6] % 3};
                path.rig.facade->setLiveCodecInfo(0, 0, v, a);
            }
            return;
        }
        }
        if (packet) path.handlePacket(packet.get());
    });
    return 0;
}
