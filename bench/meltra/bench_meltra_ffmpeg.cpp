// FFmpegVideoThread playing local 720p and 1080p H.264 files to their end,
// mode 1 (RGB images) and mode 2 (picture planes): the cost per frame of
// read, decode and conversion, and in the same run, file by file, FFmpeg's
// own read-and-decode of the same file with the same decoder settings, the
// baseline. Figures: ms per frame of both, their ratio (decode-and-display
// aim: at most 1.1) and the process's peak memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <map>
#include <string>

#include "bench_figures.h"
#include "core_video/ffmpegvideothread.h"
#include "fake_media/media_file.h"
#include "peak_memory.h"

namespace {

using meltra_bench::Clock;
using meltra_bench::seconds;

constexpr int kFrames = 100;

struct Resolution {
    int width, height;
};
// The benchmark's res argument indexes this table, so 0 is 720p and 1 is 1080p; reordering it
// changes what each registered row measures.
const Resolution kResolutions[] = {{1280, 720}, {1920, 1080}};

// Makes the file for a resolution on first use and hands the same path to later calls, since the
// benchmark function may be entered several times per row. The static directory keeps the files
// until the process exits.
const std::string& fileOf(int resolution) {
    static QTemporaryDir dir;
    static std::map<int, std::string> files;
    std::string& path = files[resolution];
    if (path.empty()) {
        const Resolution r = kResolutions[resolution];
        fake_media::MediaFileContent content;
        content.width = r.width;
        content.height = r.height;
        content.video = fake_media::makeH264Frames(kFrames, r.width, r.height, 25);
        const std::string name = dir.filePath(QStringLiteral("h264_%1.nut").arg(r.height)).toStdString();
        // The path is stored only after a successful write, so a failure leaves the entry empty,
        // which the caller checks for, and the next call tries again.
        if (fake_media::writeMediaFile(name, content)) path = name;
    }
    return path;
}

// FFmpeg's own read and decode of the whole file; the number of pictures.
int plainReadAndDecode(const std::string& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return 0;
    int pictures = 0;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = index >= 0 ? avcodec_find_decoder(input->streams[index]->codecpar->codec_id) : nullptr;
        AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (ctx && avcodec_parameters_to_context(ctx, input->streams[index]->codecpar) >= 0) {
            // Both flags have to match the settings of the thread's decoder, or the ratio would
            // compare two different decodes.
            ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
            ctx->flags2 |= AV_CODEC_FLAG2_FAST;
            if (avcodec_open2(ctx, codec, nullptr) >= 0) {
                AVPacket* packet = av_packet_alloc();
                AVFrame* frame = av_frame_alloc();
                while (av_read_frame(input, packet) >= 0) {
                    // A picture counts only when the packet just sent yields one; packets of other
                    // streams are read but never decoded.
                    if (packet->stream_index == index && avcodec_send_packet(ctx, packet) >= 0 &&
                        avcodec_receive_frame(ctx, frame) == 0)
                        ++pictures;
                    // Each successful read gives the packet new data, so it is released on every
                    // turn, decoded or not.
                    av_packet_unref(packet);
                }
                av_frame_free(&frame);
                av_packet_free(&packet);
            }
        }
        // Also reached with a null context, when no stream or decoder was found; the call accepts
        // that.
        avcodec_free_context(&ctx);
    }
    avformat_close_input(&input);
    return pictures;
}

// The thread plays the file to its end; the number of pictures handed out.
int threadPlays(const std::string& path, VideoMode mode) {
    FFmpegVideoThread thread;
    thread.setVideoUrl(QString::fromStdString(path));
    thread.setVideoMode(mode);
    thread.previewRef() = 1;
    // Atomic because the handlers increment it on whichever thread emits the signal.
    std::atomic<int> pictures{0};
    // Direct connections are needed: this thread blocks in wait() without an event loop, so queued
    // calls would not arrive before the count is returned. Both signals are connected so that one
    // function serves both modes.
    QObject::connect(&thread, &AbstractVideoThread::receiveImage, &thread, [&](const QImage&, int) { ++pictures; },
                     Qt::DirectConnection);
    QObject::connect(&thread, QOverload<int, int, quint8*, quint8*, quint8*, uint, uint, uint>::of(&AbstractVideoThread::receiveFrame),
                     &thread, [&](int, int, quint8*, quint8*, quint8*, uint, uint, uint) { ++pictures; },
                     Qt::DirectConnection);
    thread.play();
    thread.wait();
    return pictures;
}

void BM_FFmpegThreadFile(benchmark::State& state) {
    const int resolution = static_cast<int>(state.range(0));
    const auto mode = static_cast<VideoMode>(state.range(1));
    // Fetched ahead of the loop, which keeps encoding and writing the file out of the timings.
    const std::string& path = fileOf(resolution);
    if (path.empty()) {
        state.SkipWithError("no file for the stream");
        return;
    }
    Clock::duration ours{}, theirs{};
    int ourPictures = 0, theirPictures = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        theirPictures += plainReadAndDecode(path);
        const auto t1 = Clock::now();
        ourPictures += threadPlays(path, mode);
        const auto t2 = Clock::now();
        theirs += t1 - t0;
        ours += t2 - t1;
        // Only the thread's share is reported as iteration time; the baseline's goes into the
        // counters alone.
        state.SetIterationTime(seconds(t2 - t1));
    }
    // Also protects the divisions below from a zero count.
    if (ourPictures == 0 || theirPictures == 0) {
        state.SkipWithError("no pictures");
        return;
    }
    state.SetItemsProcessed(ourPictures);
    state.counters["meltra_ms_per_frame"] = 1000.0 * seconds(ours) / ourPictures;
    state.counters["ffmpeg_ms_per_frame"] = 1000.0 * seconds(theirs) / theirPictures;
    // Each side is divided by its own picture count, so unequal counts do not skew the ratio. With
    // 100 pictures each, 0.55 s against 0.50 s gives 5.5 ms over 5.0 ms, or 1.1.
    state.counters["ratio"] = (seconds(ours) / ourPictures) / (seconds(theirs) / theirPictures);
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}

BENCHMARK(BM_FFmpegThreadFile)
    ->ArgNames({"res", "mode"})
    ->Args({0, VIDEO_PAINTER})
    ->Args({0, VIDEO_OPENGL})
    ->Args({1, VIDEO_PAINTER})
    ->Args({1, VIDEO_OPENGL})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, so whatever remains is unknown and ends the run
    // with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
