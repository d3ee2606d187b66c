/*
 * Builds a report on a media file from two independent readings: a plain walk over its top-level
 * boxes, then libavformat reading its streams and packets. The walk comes first, so its results
 * are present even if libavformat rejects the file. Each stream gets an entry at its libavformat
 * index, and each packet updates the entry with its own index. When decoding is asked for, video
 * packets also pass through a per-stream picture counter, which is flushed after the last packet.
 * Failures end up in the report's fields and error text, not in exceptions.
 */
#include "fake_media/mp4_check.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <fstream>
#include <map>
#include <memory>

namespace fake_media {

namespace {

struct InputCloser {
    // The libavformat call wants the address of a pointer so that it can clear it; here it clears
    // only the parameter, as the unique_ptr is letting go anyway.
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};

std::string typeName(AVMediaType type) {
    if (type == AVMEDIA_TYPE_VIDEO) return "video";
    if (type == AVMEDIA_TYPE_AUDIO) return "audio";
    return "other";
}

std::string errorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(error, text, sizeof text);
    return text;
}

int64_t toMs(int64_t value, AVRational base) {
    // INT64_MIN stands for a missing stamp, because 0 and negative times can be real ones.
    if (value == AV_NOPTS_VALUE) return INT64_MIN;
    // With a 1/90000 base, 3600 ticks become 40 ms.
    return av_rescale_q(value, base, AVRational{1, 1000});
}

// Counts pictures of one video stream, fed packet by packet.
class PictureCounter {
public:
    // A missing decoder, or one that will not open, leaves ctx_ null. feed then does nothing and
    // finish returns -1, which keeps "could not decode" apart from "decoded no pictures".
    explicit PictureCounter(const AVCodecParameters* par) {
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (codec == nullptr) return;
        ctx_ = avcodec_alloc_context3(codec);
        ctx_->thread_count = 1;
        if (avcodec_parameters_to_context(ctx_, par) < 0 || avcodec_open2(ctx_, codec, nullptr) < 0)
            avcodec_free_context(&ctx_);
        frame_ = av_frame_alloc();
    }
    ~PictureCounter() {
        av_frame_free(&frame_);
        avcodec_free_context(&ctx_);
    }
    void feed(const AVPacket* packet) {
        if (ctx_ == nullptr) return;
        // A null packet asks the decoder for its remaining pictures, so an error on it is not
        // counted as a refused packet.
        if (avcodec_send_packet(ctx_, packet) < 0 && packet != nullptr) ++failures_;
        while (avcodec_receive_frame(ctx_, frame_) == 0) ++pictures_;
    }
    // To be called once, after the last packet: flushing brings out the pictures the decoder held
    // back, and it takes no more packets afterwards.
    int finish() {
        if (ctx_ == nullptr) return -1;
        feed(nullptr);
        return pictures_;
    }
    int failures() const { return failures_; }

private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    int pictures_ = 0;
    int failures_ = 0;
};

}  // namespace

// The pointer refers into streams, so it holds only while the report lives and the vector is not
// changed.
const StreamReport* Mp4Report::find(const std::string& type) const {
    for (const StreamReport& s : streams)
        if (s.type == type) return &s;
    return nullptr;
}

Mp4Report checkMp4(const std::string& path, bool decode) {
    Mp4Report report;
    for (const std::string& box : topLevelBoxes(path)) {
        if (box == "moof") ++report.moofBoxes;
        if (box == "moov") report.hasMoov = true;
    }
    AVFormatContext* raw = nullptr;
    int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    // A failed open leaves raw null, so there is nothing to close. Ownership passes to the
    // unique_ptr only after this check, and later returns close the file through it.
    if (r < 0) {
        report.error = "open: " + errorText(r);
        return report;
    }
    std::unique_ptr<AVFormatContext, InputCloser> ctx(raw);
    r = avformat_find_stream_info(ctx.get(), nullptr);
    if (r < 0) {
        report.error = "stream info: " + errorText(r);
        return report;
    }
    report.opened = true;
    report.format = ctx->iformat->name;
    // The file's start time is in microseconds, unlike the streams' times, which need their own
    // time base.
    report.startTimeMs = ctx->start_time == AV_NOPTS_VALUE ? INT64_MIN : ctx->start_time / 1000;
    std::map<int, std::unique_ptr<PictureCounter>> counters;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        StreamReport s;
        s.type = typeName(par->codec_type);
        s.codec = avcodec_get_name(par->codec_id);
        s.width = par->width;
        s.height = par->height;
        s.channels = par->ch_layout.nb_channels;
        char layout[64] = {0};
        if (av_channel_layout_describe(&par->ch_layout, layout, sizeof layout) > 0) s.layout = layout;
        s.sampleRate = par->sample_rate;
        s.startTimeMs = toMs(st->start_time, st->time_base);
        report.streams.push_back(s);
        if (decode && par->codec_type == AVMEDIA_TYPE_VIDEO)
            counters[static_cast<int>(i)] = std::make_unique<PictureCounter>(par);
    }
    // The last decoding stamp of each stream, with INT64_MIN for none yet. Streams are interleaved
    // in the file, so one shared value would compare sound with video.
    std::vector<int64_t> lastDts(ctx->nb_streams, INT64_MIN);
    AVPacket* packet = av_packet_alloc();
    for (;;) {
        r = av_read_frame(ctx.get(), packet);
        if (r == AVERROR_EOF) {
            report.readToEnd = true;
            break;
        }
        if (r < 0) {
            report.error = "read: " + errorText(r);
            break;
        }
        const auto index = static_cast<size_t>(packet->stream_index);
        // Some demuxers add streams while reading. Those have no entry in the report or in
        // lastDts, so their packets are passed over.
        if (index < report.streams.size()) {
            StreamReport& s = report.streams[index];
            const AVRational base = ctx->streams[index]->time_base;
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (s.packets == 0) s.startsWithKey = key;
            ++s.packets;
            if (key) ++s.keyPackets;
            // Equal stamps count as a failure too: 0, 512, 512 clears the flag. It is never set
            // again, so one bad packet marks the whole stream.
            if (packet->dts == AV_NOPTS_VALUE || (lastDts[index] != INT64_MIN && packet->dts <= lastDts[index]))
                s.dtsIncreasing = false;
            lastDts[index] = packet->dts;
            s.ptsMs.push_back(toMs(packet->pts, base));
            auto counter = counters.find(packet->stream_index);
            if (counter != counters.end()) counter->second->feed(packet);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Only now has each decoder seen all its packets; counts taken earlier would lack the pictures
    // still held back.
    for (auto& [index, counter] : counters) {
        StreamReport& s = report.streams[static_cast<size_t>(index)];
        s.decodedPictures = counter->finish();
        s.decodeFailures = counter->failures();
    }
    return report;
}

std::vector<std::string> topLevelBoxes(const std::string& path) {
    std::vector<std::string> boxes;
    std::ifstream file(path, std::ios::binary);
    if (!file) return boxes;
    file.seekg(0, std::ios::end);
    const auto fileSize = static_cast<uint64_t>(file.tellg());
    uint64_t at = 0;
    // A box header needs at least eight bytes; a shorter rest of the file ends the walk.
    while (at + 8 <= fileSize) {
        unsigned char head[16];
        file.seekg(static_cast<std::streamoff>(at));
        if (!file.read(reinterpret_cast<char*>(head), 8)) break;
        // Sizes are big-endian and include the header, so adding one to the current position leads
        // to the next box.
        uint64_t size = (uint64_t(head[0]) << 24) | (uint64_t(head[1]) << 16) | (uint64_t(head[2]) << 8) | head[3];
        uint64_t headSize = 8;
        // A size of 1 means that the real size follows the type as 64 bits, which makes the header
        // 16 bytes long.
        if (size == 1) {
            if (!file.read(reinterpret_cast<char*>(head + 8), 8)) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
            headSize = 16;
        } else if (size == 0) {
            size = fileSize - at;  // to the end of the file
        }
        // A size below the header's cannot be right, and a 64-bit size of 0 would keep the walk on
        // the same box for ever. A box that runs past the end is left out of the list.
        if (size < headSize || at + size > fileSize) break;
        boxes.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
        at += size;
    }
    return boxes;
}

}  // namespace fake_media
