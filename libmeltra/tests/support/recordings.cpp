/*
 * Prepares input for recording tests and works out what the recording should contain. One
 * AvStreamSpec drives both the packets and the writer parameters, so the two agree. A separate AAC
 * encoder run over the same sound blocks gives the expected frame count, and describe condenses a
 * checked file into one line.
 */
#include "support/recordings.h"

#include <chrono>
#include <sstream>
#include <thread>

#include <easyaac/easyaac.h>

#include "core_videosave/pvprotosavemp4.h"

namespace meltra_test {

// QTemporaryDir replaces the six X with random characters, so tests running side by side get
// different folders.
RecordFolder::RecordFolder() : dir_(QDir::tempPath() + QStringLiteral("/meltra_record_XXXXXX")) {}

QString RecordFolder::file(const QString& name) const { return dir_.filePath(name); }

AvStream makeAvStream(const AvStreamSpec& spec) {
    AvStream s;
    s.video = fake_media::makeVideoFrames({spec.codec, spec.width, spec.height, spec.gop, std::nullopt}, spec.frames);
    // Any codec other than these three leaves the sound empty, and the loop below then makes video
    // packets only.
    if (spec.audioCodec == kHeaderG711A || spec.audioCodec == kHeaderG711U)
        s.audio = fake_media::makeG711Frames(spec.frames, spec.audioSamples,
                                             spec.audioCodec == kHeaderG711A ? fake_media::G711Law::ALaw
                                                                             : fake_media::G711Law::MuLaw);
    else if (spec.audioCodec == kHeaderPcm)
        s.audio = fake_media::makePcmFrames(spec.frames, spec.audioSamples, 8000, 1);
    // Packets go out in time order: with start 1000, picture 1 is stamped 1040, its sound 1060 and
    // picture 2 1080.
    for (size_t i = 0; i < s.video.size(); ++i) {
        const int64_t ts = spec.start + 40 * static_cast<int64_t>(i);
        s.packets.push_back(videoPacket(spec.codec, s.video[i], spec.width, spec.height, ts));
        ++s.videoPackets;
        if (i < s.audio.size()) {
            s.packets.push_back(audioPacket(spec.audioCodec, s.audio[i], 8000, spec.audioCodec == kHeaderPcm ? 1 : 0,
                                            1, ts + 20));
            ++s.audioPackets;
        }
    }
    return s;
}

WyvVideoEncPara videoParaOf(const AvStreamSpec& spec) {
    WyvVideoEncPara v;
    v.codec = spec.codec == fake_media::VideoCodec::H265 ? WyvCodecH265 : WyvCodecH264;
    v.width = spec.width;
    v.height = spec.height;
    v.framerateNum = 25;
    v.framerateDen = 1;
    return v;
}

WyvAudioEncPara audioParaOf(const AvStreamSpec& spec) {
    WyvAudioEncPara a;
    a.codec = spec.audioCodec == kHeaderG711A   ? WyvCodecG711A
              : spec.audioCodec == kHeaderG711U ? WyvCodecG711U
              : spec.audioCodec == kHeaderPcm   ? WyvCodecPCM
                                                : WyvCodecNone;
    // Without a known sound codec the rate, width and channel count are all 0, matching a stream
    // that has no sound packets.
    a.sampleRate = a.codec == WyvCodecNone ? 0 : 8000;
    a.bitWidth = a.codec == WyvCodecNone ? 0 : 16;
    a.channelCount = a.codec == WyvCodecNone ? 0 : 1;
    return a;
}

int aacFramesOf(const std::vector<fake_media::Bytes>& audio, int headerCodec, int rate, int channels) {
    EasyAACEncoderParam p{};
    // Every codec that is not G.711 is taken as 16-bit PCM.
    p.inputCodec = headerCodec == kHeaderG711A   ? EASY_AAC_INPUT_G711A
                   : headerCodec == kHeaderG711U ? EASY_AAC_INPUT_G711U
                                                 : EASY_AAC_INPUT_PCM16;
    p.channels = static_cast<uint8_t>(channels);
    p.sampleRate = static_cast<uint32_t>(rate);
    p.pcmBitSize = 16;
    EasyAACEncoder_Handle encoder = Easy_AACEncoder_Init(p);
    // Negative, so that a failed encoder start can't pass for a stream too short to give a frame.
    if (encoder == nullptr) return -1;
    std::vector<uint8_t> out(EASY_AAC_OUTPUT_SIZE);
    int frames = 0;
    for (const fake_media::Bytes& block : audio) {
        unsigned length = 0;
        // An AAC-LC frame covers 1024 samples, so a 320-sample block can't fill one and many calls
        // only buffer. Calls with output are counted; samples still buffered at the release are
        // not.
        if (Easy_AACEncoder_Encode(encoder, block.data(), static_cast<unsigned>(block.size()), out.data(), &length) > 0)
            ++frames;
    }
    Easy_AACEncoder_Release(encoder);
    return frames;
}

void feedAll(PvProtoSaveMp4& writer, const std::vector<PacketPtr>& packets) {
    // The same packet is offered until the writer accepts it, which keeps the order and loses
    // none. The writer's loop must be draining its queue, or this never returns.
    for (const PacketPtr& p : packets)
        while (!writer.writeData(p.get())) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string describe(const fake_media::Mp4Report& r) {
    std::ostringstream out;
    out << (r.opened ? "opened" : "not opened") << " [" << r.error << "] moof " << r.moofBoxes;
    for (const fake_media::StreamReport& s : r.streams)
        out << "; " << s.type << " " << s.codec << " " << s.width << "x" << s.height << " " << s.channels << "ch "
            << s.layout << " " << s.sampleRate << "Hz packets " << s.packets << (s.dtsIncreasing ? "" : " dts!");
    return out.str();
}

}  // namespace meltra_test
