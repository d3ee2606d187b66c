// Recording figures of libmeltra on 1080p H.264 with G.711 sound (one AAC
// encode per sound packet): packets per second and CPU of both MP4 writers,
// each beside a plain FFmpeg remux of the same packets into the same kind of
// file in the same loop (the baseline); the drops of a device writer whose
// output is slowed down, with its queue's bound; and the AAC layer's frames
// per second beside FFmpeg's own AAC encoder on the same sound. Each figure
// carries the process's peak memory.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <easyaac/easyaac.h>

#include "core_videosave/pvprotosavemp4.h"
#include "core_videosave/savemp4ffmpeg.h"
#include "fake_media/media_source.h"
#include "bench_figures.h"
#include "bench_stream1080.h"
#include "peak_memory.h"
#include "support/recordings.h"

namespace {

using meltra_bench::Clock;
using meltra_bench::processCpuSeconds;
using meltra_bench::seconds;
using fake_media::Bytes;
using meltra_test::AvStream;
using meltra_test::AvStreamSpec;
using meltra_test::PacketPtr;

using meltra_bench::spec1080;
using meltra_bench::stream1080;
constexpr int kFrames = meltra_bench::kFrames1080;

// The same packets written by FFmpeg alone on this thread: video as it
// comes, sound as AAC frames encoded beforehand through the same filter.
class PlainRemux {
public:
    explicit PlainRemux(const AvStream& stream) : stream_(stream) {
        EasyAACEncoderParam p{};
        p.inputCodec = EASY_AAC_INPUT_G711A;
        p.channels = 1;
        p.sampleRate = 8000;
        p.pcmBitSize = 16;
        EasyAACEncoder_Handle encoder = Easy_AACEncoder_Init(p);
        std::vector<uint8_t> out(EASY_AAC_OUTPUT_SIZE);
        for (const Bytes& block : stream.audio) {
            unsigned length = 0;
            aac_.emplace_back();
            if (Easy_AACEncoder_Encode(encoder, block.data(), static_cast<unsigned>(block.size()), out.data(), &length) > 0)
                aac_.back().assign(out.begin(), out.begin() + length);
        }
        Easy_AACEncoder_Release(encoder);
    }

    bool write(const std::string& path) {
        AVFormatContext* ctx = nullptr;
        avformat_alloc_output_context2(&ctx, nullptr, nullptr, path.c_str());
        AVStream* video = avformat_new_stream(ctx, nullptr);
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codecpar->codec_id = AV_CODEC_ID_H264;
        video->codecpar->width = 1920;
        video->codecpar->height = 1080;
        AVStream* audio = avformat_new_stream(ctx, nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_AAC;
        audio->codecpar->sample_rate = 8000;
        audio->codecpar->frame_size = 1024;
        av_channel_layout_default(&audio->codecpar->ch_layout, 1);
        AVBSFContext* bsf = nullptr;
        av_bsf_alloc(av_bsf_get_by_name("aac_adtstoasc"), &bsf);
        bsf->par_in->codec_type = AVMEDIA_TYPE_AUDIO;
        bsf->par_in->codec_id = AV_CODEC_ID_AAC;
        av_bsf_init(bsf);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "frag_keyframe+delay_moov", 0);
        bool ok = avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(ctx, &options) >= 0;
        av_dict_free(&options);
        AVPacket* packet = av_packet_alloc();
        int64_t lastAudio = -1;
        for (size_t i = 0; ok && i < stream_.packets.size(); ++i) {
            const AVPacket* device = stream_.packets[i].get();
            WyvFrameHeader h;
            std::memcpy(&h, device->data, sizeof h);
            const int64_t ms = h.timestamp - 1000;
            if (h.kind < WyvMediaKindAudio) {
                packet->data = device->data + WyvFrameHeaderSize;
                packet->size = static_cast<int>(h.length);
                packet->stream_index = 0;
                packet->flags = h.kind == 0 ? AV_PKT_FLAG_KEY : 0;
                packet->pts = packet->dts = av_rescale_q(ms, AVRational{1, 1000}, video->time_base);
                ok = av_write_frame(ctx, packet) >= 0;
                packet->data = nullptr;
                packet->size = 0;
                continue;
            }
            const Bytes& frame = aac_[i / 2];
            if (frame.empty()) continue;
            av_new_packet(packet, static_cast<int>(frame.size()));
            std::memcpy(packet->data, frame.data(), frame.size());
            packet->stream_index = 1;
            int64_t pts = av_rescale_q(ms, AVRational{1, 1000}, audio->time_base);
            pts = std::max(pts, lastAudio + 1024);
            lastAudio = pts;
            packet->pts = packet->dts = pts;
            av_bsf_send_packet(bsf, packet);
            while (av_bsf_receive_packet(bsf, packet) == 0) {
                if (audio->codecpar->extradata_size == 0 && bsf->par_out->extradata_size > 0) {
                    audio->codecpar->extradata = static_cast<uint8_t*>(
                        av_mallocz(static_cast<size_t>(bsf->par_out->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
                    std::memcpy(audio->codecpar->extradata, bsf->par_out->extradata,
                                static_cast<size_t>(bsf->par_out->extradata_size));
                    audio->codecpar->extradata_size = bsf->par_out->extradata_size;
                }
                ok = av_write_frame(ctx, packet) >= 0;
                av_packet_unref(packet);
            }
        }
        av_packet_free(&packet);
        if (ok) av_write_trailer(ctx);
        avio_closep(&ctx->pb);
        avformat_free_context(ctx);
        av_bsf_free(&bsf);
        return ok;
    }

private:
    const AvStream& stream_;
    std::vector<Bytes> aac_;  // the frame completed by each sound packet, or empty
};

template <class Writer>
void feed(Writer& writer, const AvStream& stream);

template <>
void feed(PvProtoSaveMp4& writer, const AvStream& stream) {
    meltra_test::feedAll(writer, stream.packets);
}

template <>
void feed(SaveMp4FFmpeg& writer, const AvStream& stream) {
    for (const PacketPtr& p : stream.packets) {
        while (writer.queuedPackets() >= SaveMp4FFmpeg::kQueueCapacity) std::this_thread::yield();
        writer.writeData(reinterpret_cast<WyvFrameHeader*>(p->data));
    }
}

// One file of the stream per iteration, the writer's time beside the plain
// remux's. Arg: 0 the device writer, 1 the FFmpeg writer (which copies each
// frame, as its header-record path does).
template <class Writer>
void recordWith(benchmark::State& state) {
    const AvStream& stream = stream1080();
    if (stream.videoPackets != kFrames) {
        state.SkipWithError("no encoder for the stream");
        return;
    }
    QTemporaryDir dir;
    PlainRemux remux(stream);
    Writer writer;
    writer.setPara(meltra_test::videoParaOf(spec1080()), meltra_test::audioParaOf(spec1080()));
    double ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const double c0 = processCpuSeconds();
        writer.open(dir.filePath("writer.mp4"));
        feed(writer, stream);
        writer.stop();
        const auto t1 = Clock::now();
        const double c1 = processCpuSeconds();
        if (!remux.write(dir.filePath("remux.mp4").toStdString())) {
            state.SkipWithError("remux failed");
            break;
        }
        const auto t2 = Clock::now();
        const double c2 = processCpuSeconds();
        state.SetIterationTime(seconds(t1 - t0));
        ours += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
        oursCpu += c1 - c0;
        theirsCpu += c2 - c1;
    }
    const double packets = static_cast<double>(stream.packets.size() * state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(packets));
    state.counters["packets_per_s"] = ours > 0 ? packets / ours : 0;
    state.counters["cpu_us_per_packet"] = packets > 0 ? 1e6 * oursCpu / packets : 0;
    state.counters["remux_packets_per_s"] = theirs > 0 ? packets / theirs : 0;
    state.counters["remux_cpu_us_per_packet"] = packets > 0 ? 1e6 * theirsCpu / packets : 0;
    state.counters["time_ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}

void BM_DeviceWriter(benchmark::State& state) { recordWith<PvProtoSaveMp4>(state); }
void BM_FFmpegWriter(benchmark::State& state) { recordWith<SaveMp4FFmpeg>(state); }
BENCHMARK(BM_DeviceWriter)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegWriter)->UseManualTime()->Unit(benchmark::kMillisecond);

// A device writer whose disk takes `arg` ms per packet, fed as fast as the
// source can: the queue stays at 150 and the rest is dropped (refused to
// the caller), so memory does not grow with the input.
class SlowWriter : public PvProtoSaveMp4 {
public:
    explicit SlowWriter(int delayMs) : delayMs_(delayMs) {}
    ~SlowWriter() override { stop(); }
    void save() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        PvProtoSaveMp4::save();
    }

private:
    int delayMs_;
};

void BM_SlowedOutput(benchmark::State& state) {
    const AvStream& stream = stream1080();
    QTemporaryDir dir;
    SlowWriter writer(static_cast<int>(state.range(0)));
    writer.setPara(meltra_test::videoParaOf(spec1080()), meltra_test::audioParaOf(spec1080()));
    long offered = 0, refused = 0;
    int deepest = 0;
    for (auto _ : state) {
        writer.open(dir.filePath("slow.mp4"));
        // Three passes over the stream, offered at the source's pace of one
        // packet every 0.5 ms.
        for (int pass = 0; pass < 3; ++pass)
            for (const PacketPtr& p : stream.packets) {
                ++offered;
                if (!writer.writeData(p.get())) ++refused;
                deepest = std::max(deepest, writer.queuedPackets());
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        writer.stop();
    }
    state.counters["offered"] = static_cast<double>(offered);
    state.counters["drop_pct"] = offered > 0 ? 100.0 * static_cast<double>(refused) / static_cast<double>(offered) : 0;
    state.counters["deepest_queue"] = deepest;
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_SlowedOutput)->Arg(2)->Arg(10)->ArgName("ms_per_packet")->Iterations(1)->Unit(benchmark::kMillisecond);

// The AAC layer on 8 kHz mono G.711 in 320-byte blocks beside FFmpeg's own
// AAC encoder fed the same sound as float frames, in the same loop.
void BM_AacLayer(benchmark::State& state) {
    const std::vector<Bytes> blocks = fake_media::makeG711Frames(320, 320, fake_media::G711Law::ALaw);
    EasyAACEncoderParam p{};
    p.inputCodec = EASY_AAC_INPUT_G711A;
    p.channels = 1;
    p.sampleRate = 8000;
    p.pcmBitSize = 16;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->bit_rate = 32000;
    ctx->profile = FF_PROFILE_AAC_LOW;
    ctx->time_base = AVRational{1, 8000};
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = 1024;
    frame->sample_rate = 8000;
    av_channel_layout_default(&frame->ch_layout, 1);
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> out(EASY_AAC_OUTPUT_SIZE);
    // The same sound as float samples, made outside the timed loop.
    std::vector<float> tone;
    for (const Bytes& block : blocks)
        for (uint8_t code : block) tone.push_back(Easy_G711A_Decode(code) / 32768.0f);
    tone.resize(100 * 1024);
    long ours = 0, theirs = 0;
    int64_t pts = 0;  // on across iterations: the encoder takes no step back
    double oursTime = 0, theirsTime = 0;
    for (auto _ : state) {
        EasyAACEncoder_Handle encoder = Easy_AACEncoder_Init(p);
        const auto t0 = Clock::now();
        for (const Bytes& block : blocks) {
            unsigned length = 0;
            if (Easy_AACEncoder_Encode(encoder, block.data(), 320, out.data(), &length) > 0) ++ours;
        }
        const auto t1 = Clock::now();
        for (int f = 0; f < 100; ++f) {
            av_frame_make_writable(frame);
            std::memcpy(frame->data[0], tone.data() + f * 1024, 1024 * sizeof(float));
            frame->pts = pts;
            pts += 1024;
            avcodec_send_frame(ctx, frame);
            while (avcodec_receive_packet(ctx, packet) == 0) {
                ++theirs;
                av_packet_unref(packet);
            }
        }
        const auto t2 = Clock::now();
        Easy_AACEncoder_Release(encoder);
        state.SetIterationTime(seconds(t1 - t0));
        oursTime += seconds(t1 - t0);
        theirsTime += seconds(t2 - t1);
    }
    state.counters["frames_per_s"] = oursTime > 0 ? static_cast<double>(ours) / oursTime : 0;
    state.counters["ffmpeg_frames_per_s"] = theirsTime > 0 ? static_cast<double>(theirs) / theirsTime : 0;
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
}
BENCHMARK(BM_AacLayer)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
