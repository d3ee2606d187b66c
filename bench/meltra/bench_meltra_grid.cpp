// Decode-and-display figures of the live video widget: 1, 4, 16 and 64
// LiveVideoWidgets laid out by the video box, offscreen, each on a channel
// of the scripted device fed with H.264 at 25 frames/s through the
// manager's shared Drevik threads (or, in the shared rows, all on one
// channel's stream). Per row: painted frames/s per cell, paints per picture
// fed to a cell (one; the overlay's once-a-second OSD repaint adds about
// 0.04 at 25 frames/s), CPU seconds per painted frame beside FFmpeg's own
// decode of the same packets in the same run and their ratio (aim: at most
// 1.1x), push-to-paint p50 and p99, "decode queue is full" lines, pictures
// skipped for display (replaced before they were painted), the first
// picture's time from start() and the peak memory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QGridLayout>
#include <QWidgetList>
#include <QPointer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <tarvlog/captureappender.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench_figures.h"
#include "core_codec/hwdecodesolution.h"
#include "core_live/livevideowidget.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "fake_media/media_source.h"
#include "meltra.h"
#include "peak_memory.h"
#include "support/livethreads.h"
#include "videobox.h"

namespace {

using fake_media::Bytes;
using meltra_bench::Clock;
using meltra_bench::processCpuSeconds;
using meltra_bench::seconds;

constexpr int kFrames = 50;
struct Resolution {
    int width, height;
};
const Resolution kResolutions[] = {{640, 360}, {1280, 720}, {1920, 1080}};

const std::vector<Bytes>& streamOf(int resolution) {
    static std::map<int, std::vector<Bytes>> cache;
    auto& frames = cache[resolution];
    if (frames.empty()) {
        const Resolution r = kResolutions[resolution];
        frames = fake_media::makeH264Frames(kFrames, r.width, r.height, 25);
    }
    return frames;
}

class NoProbe : public HwDecodeProbe {
public:
    bool probe(const QList<QSize>&, const Found&) override { return true; }
};

// FFmpeg's own software decode of the packets, seconds per frame.
double ffmpegSecondsPerFrame(const std::vector<Bytes>& frames, int rounds) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto begin = Clock::now();
    int decoded = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const Bytes& unit : frames) {
            packet->data = const_cast<uint8_t*>(unit.data());
            packet->size = static_cast<int>(unit.size());
            if (avcodec_send_packet(ctx, packet) == 0 && avcodec_receive_frame(ctx, frame) == 0) ++decoded;
        }
    }
    const double s = seconds(Clock::now() - begin);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return decoded ? s / decoded : 0.0;
}

// A grid cell that names the overlay its pictures are drawn on.
class GridCell : public LiveVideoWidget {
public:
    using LiveVideoWidget::LiveVideoWidget;
    QWidget* pictureOverlay() const { return osdWidget; }
};

// Counts the paints that draw a cell's picture, and the time from a
// channel's latest push to the first such paint after it. One repaint of a
// cell sends a paint event to the cell and to each child in the repainted
// area (the overlay, the surface holder): only the overlay's draws the
// picture, so only its paints are counted.
class PaintCounter : public QObject {
public:
    PaintCounter(const std::vector<GridCell*>& cells, const std::vector<int>& channelOf,
                 const std::array<std::atomic<int64_t>, 64>& lastPushNs)
        : channelOf_(channelOf), lastPushNs_(lastPushNs), counts_(cells.size(), 0), paintedPush_(cells.size(), 0) {
        for (GridCell* c : cells) overlays_.push_back(c->pictureOverlay());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        const auto at = std::find(overlays_.begin(), overlays_.end(), watched);
        if (at == overlays_.end()) return false;
        const size_t i = static_cast<size_t>(at - overlays_.begin());
        if (counts_[i]++ == 0 && i == 0) firstPaintMs = sinceStart.elapsed();
        const int64_t pushed = lastPushNs_[static_cast<size_t>(channelOf_[i])].load();
        if (pushed != 0 && pushed != paintedPush_[i]) {
            paintedPush_[i] = pushed;
            latenciesUs.push_back((nowNs() - pushed) / 1000);
        }
        return false;
    }
    int64_t total() const {
        int64_t n = 0;
        for (int64_t c : counts_) n += c;
        return n;
    }
    double percentileUs(double p) {
        if (latenciesUs.empty()) return 0;
        std::sort(latenciesUs.begin(), latenciesUs.end());
        const size_t at = std::min(latenciesUs.size() - 1, static_cast<size_t>(p * static_cast<double>(latenciesUs.size())));
        return static_cast<double>(latenciesUs[at]);
    }
    static int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    QElapsedTimer sinceStart;
    qint64 firstPaintMs = -1;
    std::vector<int64_t> latenciesUs;

private:
    std::vector<QObject*> overlays_;
    std::vector<int> channelOf_;
    const std::array<std::atomic<int64_t>, 64>& lastPushNs_;
    std::vector<int64_t> counts_;
    std::vector<int64_t> paintedPush_;
};

// The video box's layout for a number of cells.
void layOut(VideoBox& box, int cells) {
    switch (cells) {
    case 1: box.change_video_1(0); break;
    case 4: box.change_video_4(0); break;
    case 16: box.change_video_16(0); break;
    default: box.change_video_64(0); break;
    }
}

void BM_GridPaint(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    const int resolution = static_cast<int>(state.range(1));
    const bool shared = state.range(2) != 0;  // every cell on channel 0's stream
    const Resolution r = kResolutions[resolution];
    const auto& frames = streamOf(resolution);
    const auto live = meltra_test::liveFrames(fake_media::VideoCodec::H264, frames, r.width, r.height);

    HwDecodeSolution::setProbe(std::make_shared<NoProbe>());
    Meltra::init();
    ScopedLogCapture log({QStringLiteral("meltr")});
    meltra_test::LiveRig rig(cells, cells);
    rig.device->setTransport(TransDrevik);

    QWidget host;
    auto* grid = new QGridLayout(&host);
    std::vector<GridCell*> widgets;
    std::vector<int> channelOf;
    QWidgetList boxCells;
    for (int c = 0; c < cells; ++c) {
        auto* w = new GridCell(TransDrevik, &host);
        WidgetPara p = w->getWidgetPara();
        p.videoMode = VIDEO_PAINTER;
        w->setWidgetPara(p);
        widgets.push_back(w);
        channelOf.push_back(shared ? 0 : c);
        boxCells << w;
    }
    VideoBox box;
    box.setLayout(grid);
    box.setWidgets(boxCells);
    layOut(box, cells);
    host.resize(1280, 720);
    host.show();
    std::array<std::atomic<int64_t>, 64> lastPushNs{};
    PaintCounter counter(widgets, channelOf, lastPushNs);
    qApp->installEventFilter(&counter);
    counter.sinceStart.start();
    for (int c = 0; c < cells; ++c) {
        widgets[c]->init(rig.facade, channelOf[static_cast<size_t>(c)], 1);
        widgets[c]->start();
        widgets[c]->playStart(0);
    }

    // 25 frames/s per channel, the frames' own spacing.
    std::atomic<bool> feeding{true};
    std::atomic<int64_t> ticks{0};
    std::thread feeder([&] {
        auto next = Clock::now();
        size_t k = 0;
        while (feeding) {
            const int channels = shared ? 1 : cells;
            for (int c = 0; c < channels; ++c) {
                meltra_test::pushFrames(*rig.device, c, 0, live, k, k + 1);
                lastPushNs[static_cast<size_t>(c)] = PaintCounter::nowNs();
            }
            k = (k + 1) % live.size();
            ++ticks;
            next += std::chrono::milliseconds(40);
            std::this_thread::sleep_until(next);
        }
    });

    int64_t painted = 0, fed = 0;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const int64_t before = counter.total();
        const int64_t ticksBefore = ticks.load();
        const double cpuBefore = processCpuSeconds();
        const auto begin = Clock::now();
        // A real event loop, which sleeps while idle, so the CPU is the work's.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        wall += seconds(Clock::now() - begin);
        cpu += processCpuSeconds() - cpuBefore;
        painted += counter.total() - before;
        // Each tick brings every cell a picture of its channel.
        fed += (ticks.load() - ticksBefore) * cells;
    }
    feeding = false;
    feeder.join();
    std::uint64_t skipped = 0;
    for (GridCell* w : widgets) skipped += w->framesSkippedForDisplay();
    for (GridCell* w : widgets) {
        w->playStop(true);
        w->stop(true);
    }
    qApp->removeEventFilter(&counter);
    // Threads end on the manager's worker; serve their last blocking calls meanwhile.
    std::thread release([] { Meltra::release(); });
    while (DevLiveThrSetManager::Instance()->isRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    release.join();

    const double ffmpeg = ffmpegSecondsPerFrame(frames, 4);
    const double perFrame = painted ? cpu / painted : 0.0;
    state.counters["painted_fps_per_cell"] = benchmark::Counter(wall > 0 ? painted / wall / cells : 0);
    state.counters["paints_per_picture"] = benchmark::Counter(fed > 0 ? static_cast<double>(painted) / fed : 0);
    state.counters["cpu_us_per_painted_frame"] = benchmark::Counter(perFrame * 1e6);
    state.counters["ffmpeg_decode_us_per_frame"] = benchmark::Counter(ffmpeg * 1e6);
    state.counters["ratio_to_ffmpeg"] = benchmark::Counter(ffmpeg > 0 ? perFrame / ffmpeg : 0);
    state.counters["cpu_share"] = benchmark::Counter(wall > 0 ? cpu / wall : 0);
    state.counters["queue_full_lines"] = benchmark::Counter(log->count(QStringLiteral("decode queue is full")));
    state.counters["push_to_paint_p50_ms"] = benchmark::Counter(counter.percentileUs(0.50) / 1000.0);
    state.counters["push_to_paint_p99_ms"] = benchmark::Counter(counter.percentileUs(0.99) / 1000.0);
    state.counters["skipped_for_display"] = benchmark::Counter(static_cast<double>(skipped));
    state.counters["first_picture_ms"] = benchmark::Counter(static_cast<double>(counter.firstPaintMs));
    reportPeakMemory(state);
    HwDecodeSolution::setProbe(nullptr);
}

}  // namespace

BENCHMARK(BM_GridPaint)
    ->ArgNames({"cells", "res", "shared"})
    ->Args({1, 0, 0})->Args({1, 1, 0})->Args({1, 2, 0})
    ->Args({4, 0, 0})->Args({4, 1, 0})->Args({16, 0, 0})->Args({16, 2, 0})->Args({64, 0, 0})
    ->Args({4, 0, 1})->Args({16, 0, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
