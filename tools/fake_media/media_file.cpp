/*
 * Muxes ready-made video units and optional G.711 sound into one file, without encoding anything.
 * writeMediaFile() describes the streams, writes the header, then merges the two lists by time
 * through writeUnit() and finishes with the trailer. The variable ok carries the first failure
 * through these steps: later writes are skipped, while the cleanup at the end still runs.
 */
#include "fake_media/media_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>

#include "fake_media/media_check.h"

namespace fake_media {

namespace {

// pts and duration are counted in base units, pictures for video and samples for sound, and are
// converted to the time base the muxer settled on in the header.
bool writeUnit(AVFormatContext* ctx, AVPacket* packet, const Bytes& unit, int stream, int64_t pts, int64_t duration,
               AVRational base, bool key) {
    if (av_new_packet(packet, static_cast<int>(unit.size())) < 0) return false;
    std::memcpy(packet->data, unit.data(), unit.size());
    packet->stream_index = stream;
    packet->pts = packet->dts = av_rescale_q(pts, base, ctx->streams[stream]->time_base);
    // With durations the last picture lies inside the file's edit list.
    packet->duration = av_rescale_q(duration, base, ctx->streams[stream]->time_base);
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    // The write takes over the packet's data and leaves the packet blank, so the caller can use
    // the same one for the next unit.
    return av_interleaved_write_frame(ctx, packet) == 0;
}

}  // namespace

bool writeMediaFile(const std::string& path, const MediaFileContent& content) {
    AVFormatContext* ctx = nullptr;
    // The container is chosen from the path's extension; an unknown one makes the call fail.
    if (avformat_alloc_output_context2(&ctx, nullptr, nullptr, path.c_str()) < 0 || ctx == nullptr) return false;
    AVStream* video = avformat_new_stream(ctx, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = content.codec == VideoCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    video->codecpar->width = content.width;
    video->codecpar->height = content.height;
    video->time_base = AVRational{1, 25};
    AVStream* audio = nullptr;
    // The sound stream exists only if there is sound, because streams have to be declared before
    // the header.
    if (!content.audio.empty()) {
        audio = avformat_new_stream(ctx, nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = content.law == G711Law::ALaw ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW;
        audio->codecpar->sample_rate = 8000;
        audio->codecpar->bits_per_coded_sample = 8;
        av_channel_layout_default(&audio->codecpar->ch_layout, 1);
        audio->time_base = AVRational{1, 8000};
    }
    // Some formats do their own input and output and must not be given an open file.
    bool ok = (ctx->oformat->flags & AVFMT_NOFILE) || avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(ctx, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    // Interleaved by time: sound up to each picture's stamp goes first.
    size_t nextAudio = 0;
    // G.711 uses one byte per sample, so a unit's size is also its duration, and at 8000 Hz eight
    // samples make a millisecond.
    int64_t audioSamples = 0;
    for (size_t i = 0; ok && i < content.video.size(); ++i) {
        const int64_t videoMs = static_cast<int64_t>(i) * 40;
        // With 160-byte units of 20 ms, unit 0 goes before picture 0, and units 1 and 2, starting
        // at 20 and 40 ms, go before picture 1 at 40 ms.
        while (ok && audio != nullptr && nextAudio < content.audio.size() && audioSamples / 8 <= videoMs) {
            ok = writeUnit(ctx, packet, content.audio[nextAudio], audio->index, audioSamples,
                           static_cast<int64_t>(content.audio[nextAudio].size()), AVRational{1, 8000}, true);
            audioSamples += static_cast<int64_t>(content.audio[nextAudio].size());
            ++nextAudio;
        }
        // The key flag is read from the unit's own bytes, so the pictures may have key frames at
        // any spacing.
        ok = ok && writeUnit(ctx, packet, content.video[i], video->index, static_cast<int64_t>(i), 1, AVRational{1, 25},
                             isKeyFrame(content.codec, content.video[i]));
    }
    // Sound that starts after the last picture's time is still written, with the sample count
    // running on.
    for (; ok && audio != nullptr && nextAudio < content.audio.size(); ++nextAudio) {
        ok = writeUnit(ctx, packet, content.audio[nextAudio], audio->index, audioSamples,
                           static_cast<int64_t>(content.audio[nextAudio].size()), AVRational{1, 8000}, true);
        audioSamples += static_cast<int64_t>(content.audio[nextAudio].size());
    }
    av_packet_free(&packet);
    // A trailer is valid only after a successful header, so it is skipped once anything has
    // failed. The partly written file stays on disk.
    if (ok) ok = av_write_trailer(ctx) == 0;
    if (!(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
    return ok;
}

}  // namespace fake_media
