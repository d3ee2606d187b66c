// Download packets and stream descriptions as a camera may send them, into
// DrevikVodDLThread::handleSaveMP4 on the fuzzer's own thread, with the
// scripted device answering the description queries: progress, key-frame
// splits by interval, size and file id, opening files from the description,
// the sound choice, and the writer behind it. The input's first byte picks
// the save interval and the sound choice; then records of one byte of kind,
// two of length (little-endian) and that many bytes:
//   kind % 16 == 0 a new description from the bytes (enables, file id,
//                  codecs, sizes, sound fields), now or as a failed fetch
//                  (rarer than packets: each change opens a file, slowly);
//   kind % 4 == 0 otherwise, or 1: the bytes are a whole packet, header
//                  included;
//   kind % 4 == 2  a header with the kind's fields and a length from the
//                  first bytes, which may not match the payload behind it;
//   kind % 4 == 3  a real frame of the stream (number = first byte) or
//                  G.711 of that length, stamped from the bytes.
#include <QDir>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core_vod/drevikvoddlthread.h"
#include "fake_media/media_source.h"
#include "support/framepackets.h"
#include "support/fuzzrecords.h"
#include "support/vodrig.h"

namespace {

const std::vector<fake_media::Bytes>& stream() {
    static const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(8, 64, 48, 4);
    return frames;
}

int byteAt(const uint8_t* bytes, size_t length, size_t i) { return i < length ? bytes[i] : 0; }

VodSdp sdpOf(const uint8_t* b, size_t n) {
    static const int videoCodecs[] = {0, WyvCodecH264, WyvCodecH265, 7};
    static const int audioCodecs[] = {0, WyvCodecG711A, WyvCodecG711U, WyvCodecPCM};
    VodSdp sdp;
    const int flags = byteAt(b, n, 0);
    sdp.videoEnable = flags & 1;
    sdp.audioEnable = flags & 2;
    sdp.fileId = byteAt(b, n, 1) % 4;
    sdp.videoCodec = videoCodecs[byteAt(b, n, 2) % 4];
    sdp.width = byteAt(b, n, 3) % 3 * 64 - (flags & 8 ? 1 : 0);
    sdp.height = byteAt(b, n, 4) % 3 * 48;
    sdp.audioCodec = audioCodecs[byteAt(b, n, 5) % 4];
    sdp.sampleRate = byteAt(b, n, 6) % 2 * 8000;
    sdp.bitWidth = byteAt(b, n, 7) % 3 * 8;
    sdp.channelCount = byteAt(b, n, 8) % 3;
    return sdp;
}

class FuzzDownload : public DrevikVodDLThread {
public:
    FuzzDownload() {
        bindDevice(rig.facade, 0);
        setSavePath(QDir::tempPath() + QStringLiteral("/meltra_vodownload_fuzz_%1").arg(getpid()));
    }
    ~FuzzDownload() override {
        afterDownload();
        QDir(savePath).removeRecursively();
    }

    // Inputs share a download now and then, as one camera's stream goes on:
    // a fresh one for every 32 keeps the run short and the files small.
    void begin(uint8_t choice) {
        // Camera stamps jump widely: with an interval nearly every key frame
        // opens a file, which is slow, so only some inputs have one.
        setSaveInterval(choice % 8 == 1 ? 1 : 0);
        setSaveAudio(choice & 2);
        if (inputs_++ % 32 != 0) return;
        rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 64, 48, WyvCodecG711A));
        initOption();
        makeSaveSubDir();
    }
    // The close of a download, then its files go.
    void end() {
        if (inputs_ % 32 != 0) return;
        afterDownload();
        QDir(saveFolder).removeRecursively();
    }

private:
    int inputs_ = 0;

public:
    meltra_test::VodRig rig;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzDownload download;
    const std::vector<fake_media::Bytes>& frames = stream();
    if (frames.empty() || size == 0) return 0;
    download.begin(data[0]);
    meltra_test::forEachRecord(data + 1, size - 1, [&](uint8_t kind, const uint8_t* bytes, size_t length) {
        meltra_test::PacketPtr packet;
        if (kind % 16 == 0) {
            if (kind & 0x80) download.rig.device->script(ScriptedDevice::Slot::DownloadSdp, {Failed});
            download.rig.device->setDownloadSdp(0, sdpOf(bytes, length));
            return;
        }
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
            h.field20 = kind & 0x40 ? 8 : 48;
            h.field24 = 1;
            uint32_t claimed = 0;
            if (length >= 4) std::memcpy(&claimed, bytes, 4);
            h.length = length >= 4 ? claimed % 70000 : 0;
            if (length >= 12) std::memcpy(&h.timestamp, bytes + 4, 8);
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
                                                  frames[byteAt(bytes, length, 8) % frames.size()], 64, 48, stamp);
            break;
        }
        }
        if (packet) download.handleSaveMP4(packet.get());
    });
    download.end();
    return 0;
}
