/*
 * Encodes a moving picture and a tone in memory, then muxes both into one FLV file in time order.
 * writeFlv() first makes all frames, then describes the streams, using the first frame of each for
 * its extradata, and only then opens the file and writes header, packets and trailer. That order
 * matters because the header is built from the stream descriptions. Failures return early and
 * leave the cleanup to the Muxer object.
 */
#include "fake_media/flv_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>

namespace fake_media {
namespace {

// The parameter sets in front of the first IDR slice of an Annex B key
// frame: the stream's extradata.
Bytes parameterSets(const Bytes& keyFrame) {
    for (size_t i = 0; i + 4 < keyFrame.size(); ++i) {
        bool sc3 = keyFrame[i] == 0 && keyFrame[i + 1] == 0 && keyFrame[i + 2] == 1;
        if (!sc3) continue;
        uint8_t type = keyFrame[i + 3] & 0x1F;
        // Types 5 and 1 are picture slices, and whatever precedes the first of them is returned.
        // Without a slice the result is empty.
        if (type == 5 || type == 1) {
            // A four-byte start code matches one byte late: for 00 00 00 01 at offset 30 the match
            // is at 31, and stepping back keeps the extra zero out of the parameter sets.
            size_t start = i > 0 && keyFrame[i - 1] == 0 ? i - 1 : i;
            return Bytes(keyFrame.begin(), keyFrame.begin() + static_cast<long>(start));
        }
    }
    return {};
}

// Owns the output context, so each return from writeFlv() closes the file and frees the streams.
// The file is closed first because its handle is stored in the context.
struct Muxer {
    AVFormatContext* ctx = nullptr;
    ~Muxer() {
        if (!ctx) return;
        if (ctx->pb) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};

AVStream* addStream(AVFormatContext* ctx, AVMediaType type, AVCodecID codec, const Bytes& extradata) {
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st) return nullptr;
    st->time_base = AVRational{1, 1000};
    st->codecpar->codec_type = type;
    st->codecpar->codec_id = codec;
    // libavformat frees this buffer with the stream, so it must come from FFmpeg's allocator. The
    // zeroed padding is there for bit readers that read past the end.
    st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(st->codecpar->extradata, extradata.data(), extradata.size());
    st->codecpar->extradata_size = static_cast<int>(extradata.size());
    return st;
}

bool write(AVFormatContext* ctx, AVStream* st, const uint8_t* data, size_t size, int64_t ms, bool key) {
    AVPacket* pkt = av_packet_alloc();
    if (av_new_packet(pkt, static_cast<int>(size)) < 0) {
        av_packet_free(&pkt);
        return false;
    }
    std::memcpy(pkt->data, data, size);
    pkt->stream_index = st->index;
    // The muxer may replace the stream's time base when the header is written, so milliseconds are
    // converted to the one in force now.
    pkt->pts = pkt->dts = av_rescale_q(ms, AVRational{1, 1000}, st->time_base);
    if (key) pkt->flags |= AV_PKT_FLAG_KEY;
    // The call takes over the packet's data even on failure, and only the empty packet is left to
    // free.
    int rc = av_interleaved_write_frame(ctx, pkt);
    av_packet_free(&pkt);
    return rc >= 0;
}

}  // namespace

Bytes aacAudioSpecificConfig(const Bytes& adts) {
    // The first twelve bits of an ADTS header are all ones, and the header without a checksum is
    // seven bytes long.
    if (adts.size() < 7 || adts[0] != 0xFF || (adts[1] & 0xF0) != 0xF0) return {};
    // ADTS stores the object type less one, and the channel count straddles two bytes. With 0x50
    // and 0x40 as bytes 2 and 3, the type is 1 + 1 = 2, the rate index 4 and the channel count 1.
    unsigned objectType = (adts[2] >> 6) + 1;
    unsigned freqIndex = (adts[2] >> 2) & 0x0F;
    unsigned channels = (adts[2] & 0x01) << 2 | adts[3] >> 6;
    unsigned asc = objectType << 11 | freqIndex << 7 | channels << 3;
    return Bytes{static_cast<uint8_t>(asc >> 8), static_cast<uint8_t>(asc)};
}

bool writeFlv(const std::string& path, const FlvSettings& s, std::string& error) {
    const int frames = s.seconds * s.fps;
    std::vector<Bytes> video = s.video ? makeH264Frames(frames, s.width, s.height, s.gop) : std::vector<Bytes>{};
    // An AAC frame holds 1024 samples; the extra one covers the remainder that the division drops.
    // For 4 s at 44100 Hz that is 172 + 1 = 173.
    const int aacFrames = s.seconds * s.audioRate / 1024 + 1;
    std::vector<Bytes> audio = s.audio ? makeAacFrames(aacFrames, s.audioRate, 1) : std::vector<Bytes>{};
    if ((s.video && video.empty()) || (s.audio && audio.empty())) {
        error = "no encoder";
        return false;
    }
    Muxer m;
    if (avformat_alloc_output_context2(&m.ctx, nullptr, "flv", path.c_str()) < 0 || !m.ctx) {
        error = "no flv muxer";
        return false;
    }
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    if (s.video) {
        vs = addStream(m.ctx, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, parameterSets(video.front()));
        vs->codecpar->width = s.width;
        vs->codecpar->height = s.height;
        vs->avg_frame_rate = AVRational{s.fps, 1};
    }
    if (s.audio) {
        as = addStream(m.ctx, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, aacAudioSpecificConfig(audio.front()));
        as->codecpar->sample_rate = s.audioRate;
        av_channel_layout_default(&as->codecpar->ch_layout, 1);
        as->codecpar->frame_size = 1024;
    }
    if (avio_open(&m.ctx->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        error = "cannot open " + path;
        return false;
    }
    if (avformat_write_header(m.ctx, nullptr) < 0) {
        error = "flv header refused";
        return false;
    }
    size_t vi = 0, ai = 0;
    while (vi < video.size() || ai < audio.size()) {
        // Times come from the index, so rounding does not build up. A finished list gets the
        // largest time, which lets the other one run out. Picture 3 at 25 fps is due at 120 ms and
        // AAC frame 5 at 44100 Hz at 116 ms, so the sound goes first.
        int64_t vms = vi < video.size() ? static_cast<int64_t>(vi) * 1000 / s.fps : INT64_MAX;
        int64_t ams = ai < audio.size() ? static_cast<int64_t>(ai) * 1024 * 1000 / s.audioRate : INT64_MAX;
        bool ok;
        if (vms <= ams) {
            // The key flag follows the index and not the bytes, so it relies on makeH264Frames()
            // starting a group every s.gop frames.
            ok = write(m.ctx, vs, video[vi].data(), video[vi].size(), vms, static_cast<int>(vi) % s.gop == 0);
            ++vi;
        } else {
            // FLV carries raw AAC: the ADTS header goes.
            ok = write(m.ctx, as, audio[ai].data() + 7, audio[ai].size() - 7, ams, true);
            ++ai;
        }
        if (!ok) {
            error = "a packet was refused";
            return false;
        }
    }
    // Packets still held back for interleaving are written here, before the Muxer closes the file.
    if (av_write_trailer(m.ctx) < 0) {
        error = "flv trailer refused";
        return false;
    }
    return true;
}

}  // namespace fake_media
