// One-thread software decoding of H.264 and H.265 at 360p, 720p and 1080p,
// with and without the RGB conversion, through MediaCodec; in the same loop,
// frame by frame, FFmpeg's own send/receive decode of the same stream with
// the same settings (and its own bicubic RGB24 scale), the baseline. Then the
// decode thread's latency from pushPacket to sig_decodeVideoOK. Figures:
// frames per second, p50/p99 ms per frame of both, the ratio of the totals
// (aim: at most 1.1) and the process's peak memory.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "core_codec/mediacodec.h"
#include "core_video/pvprotodecodethread.h"
#include "fake_media/media_source.h"
#include "bench_figures.h"
#include "peak_memory.h"
#include "support/framepackets.h"

namespace {

using fake_media::Bytes;
using fake_media::VideoCodec;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 100;
constexpr int kGop = 25;

struct Resolution {
    int width, height;
};
const Resolution kResolutions[] = {{640, 360}, {1280, 720}, {1920, 1080}};

const std::vector<Bytes>& streamOf(VideoCodec codec, int resolution) {
    static std::map<std::pair<int, int>, std::vector<Bytes>> cache;
    auto& frames = cache[{int(codec), resolution}];
    if (frames.empty()) {
        const Resolution r = kResolutions[resolution];
        frames = fake_media::makeVideoFrames({codec, r.width, r.height, kGop, std::nullopt}, kFrames);
    }
    return frames;
}

using meltra_bench::seconds;

double percentileMs(const std::vector<double>& v, double p) { return 1000.0 * meltra_bench::percentile(v, p); }

// FFmpeg's decode with MediaCodec's settings, and a bicubic RGB24 scale into
// a buffer made once.
class PlainFfmpegDecoder {
public:
    explicit PlainFfmpegDecoder(VideoCodec codec) {
        const AVCodec* c = avcodec_find_decoder(codec == VideoCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        ctx_ = avcodec_alloc_context3(c);
        ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_LOW_DELAY;
        ctx_->flags2 |= AV_CODEC_FLAG2_FAST;
        avcodec_open2(ctx_, c, nullptr);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~PlainFfmpegDecoder() {
        av_freep(&rgb_[0]);
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&ctx_);
    }
    bool decode(const Bytes& unit, bool rgb) {
        packet_->data = const_cast<uint8_t*>(unit.data());
        packet_->size = static_cast<int>(unit.size());
        const int sent = avcodec_send_packet(ctx_, packet_);
        packet_->data = nullptr;
        packet_->size = 0;
        if (sent < 0 || avcodec_receive_frame(ctx_, frame_) < 0) return false;
        if (!rgb) return true;
        if (rgb_[0] == nullptr)
            av_image_alloc(rgb_, rgbLinesize_, frame_->width, frame_->height, AV_PIX_FMT_RGB24, 1);
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                    frame_->width, frame_->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr,
                                    nullptr);
        return sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, rgb_, rgbLinesize_) > 0;
    }

private:
    AVCodecContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    uint8_t* rgb_[4] = {};
    int rgbLinesize_[4] = {};
};

// Args: codec (0 H.264, 1 H.265), resolution index, RGB on.
void BM_Decode(benchmark::State& state) {
    const auto codec = static_cast<VideoCodec>(state.range(0));
    const std::vector<Bytes>& frames = streamOf(codec, static_cast<int>(state.range(1)));
    const bool wantRgb = state.range(2) != 0;
    if (frames.size() != size_t(kFrames)) {
        state.SkipWithError("no encoder for the stream");
        return;
    }
    MediaCodec codecObject;
    vdec_param_s param{};
    param.codec = codec == VideoCodec::H265 ? FFMPEG_CODEC_H265 : FFMPEG_CODEC_H264;
    codecObject.createVideoDecoder(param);
    PlainFfmpegDecoder baseline(codec);
    std::vector<double> ours, theirs;
    Clock::duration oursTotal{}, theirsTotal{};
    size_t i = 0;
    yuv_frame_s yuv;
    rgb_frame_s rgb;
    for (auto _ : state) {
        const Bytes& unit = frames[i % frames.size()];
        const bool key = i % kGop == 0;
        const auto t0 = Clock::now();
        const bool ok = codecObject.decodeVideoFrame(unit.data(), int(unit.size()), key, i, &yuv, wantRgb ? &rgb : nullptr);
        const auto t1 = Clock::now();
        const bool baseOk = baseline.decode(unit, wantRgb);
        const auto t2 = Clock::now();
        if (!ok || !baseOk) {
            state.SkipWithError("a frame did not decode");
            break;
        }
        state.SetIterationTime(seconds(t1 - t0));
        ours.push_back(seconds(t1 - t0));
        theirs.push_back(seconds(t2 - t1));
        oursTotal += t1 - t0;
        theirsTotal += t2 - t1;
        ++i;
    }
    codecObject.destroyVideoDecoder();
    state.SetItemsProcessed(state.iterations());
    state.counters["meltra_p50_ms"] = percentileMs(ours, 0.5);
    state.counters["meltra_p99_ms"] = percentileMs(ours, 0.99);
    state.counters["ffmpeg_p50_ms"] = percentileMs(theirs, 0.5);
    state.counters["ffmpeg_p99_ms"] = percentileMs(theirs, 0.99);
    state.counters["ffmpeg_fps"] = theirsTotal.count() > 0 ? double(i) / seconds(theirsTotal) : 0;
    state.counters["ratio"] = theirsTotal.count() > 0 ? seconds(oursTotal) / seconds(theirsTotal) : 0;
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}

void decodeArgs(benchmark::internal::Benchmark* b) {
    for (int codec : {0, 1})
        for (int resolution : {0, 1, 2})
            for (int rgb : {0, 1}) b->Args({codec, resolution, rgb});
    b->ArgNames({"h265", "res", "rgb"});
}
BENCHMARK(BM_Decode)->Apply(decodeArgs)->UseManualTime()->Unit(benchmark::kMillisecond);

// Push one packet, wait for its picture: the decode thread's latency.
void BM_DecodeThreadLatency(benchmark::State& state) {
    const auto codec = static_cast<VideoCodec>(state.range(0));
    const int resolution = static_cast<int>(state.range(1));
    const std::vector<Bytes>& frames = streamOf(codec, resolution);
    if (frames.size() != size_t(kFrames)) {
        state.SkipWithError("no encoder for the stream");
        return;
    }
    const Resolution r = kResolutions[resolution];
    const std::vector<meltra_test::PacketPtr> packets = meltra_test::videoPackets(codec, frames, r.width, r.height);
    PvProtoDecodeThread thread;
    std::mutex mutex;
    std::condition_variable decoded;
    long pictures = 0;
    QObject::connect(
        &thread, &PvProtoDecodeThread::sig_decodeVideoOK, &thread,
        [&](yuv_frame_s*, rgb_frame_s*, bool) {
            std::lock_guard<std::mutex> lock(mutex);
            ++pictures;
            decoded.notify_all();
        },
        Qt::DirectConnection);
    thread.startDecode();
    std::vector<double> latencies;
    size_t i = 0;
    for (auto _ : state) {
        long before;
        {
            std::lock_guard<std::mutex> lock(mutex);
            before = pictures;
        }
        const auto t0 = Clock::now();
        thread.pushPacket(packets[i % packets.size()].get());
        std::unique_lock<std::mutex> lock(mutex);
        if (!decoded.wait_for(lock, std::chrono::seconds(10), [&] { return pictures > before; })) {
            state.SkipWithError("no picture");
            break;
        }
        const double s = seconds(Clock::now() - t0);
        state.SetIterationTime(s);
        latencies.push_back(s);
        ++i;
    }
    thread.stopDecode();
    state.SetItemsProcessed(state.iterations());
    state.counters["p50_ms"] = percentileMs(latencies, 0.5);
    state.counters["p99_ms"] = percentileMs(latencies, 0.99);
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_DecodeThreadLatency)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"h265", "res"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
