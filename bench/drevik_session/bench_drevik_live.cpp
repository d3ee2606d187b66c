// Live media from fake cameras to the live callback over version 2 (KCP with
// the session cipher): 1, 16 and 64 streams of H.264-sized frames (100 KB key
// frame every 25, 10 KB otherwise, 25 fps), four streams per camera session.
// Prints frames/s, drops, p50/p99 latency from the camera's send to the
// callback, and the process CPU (library and fake cameras together).
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "drevik/drevik.h"
#include "fake_drevik_camera/camera.h"
#include "peak_memory.h"
#include "streams_service_app/streams_service_app.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStreamsPerCamera = 4;
constexpr auto kWindow = std::chrono::seconds(4);

// What one camera's session delivered: per live stream, the synthetic frame
// sequence numbers (carried in the frame bytes 5..12) and when they arrived.
struct Received {
    std::mutex mutex;
    std::array<std::vector<std::pair<uint64_t, Clock::time_point>>, kStreamsPerCamera> frames;
};

void quiet(uint8_t, const char*) {}

void onLive(mirv_session_s*, uint8_t, uint8_t stream, mirv_frame_s* frame, void* userdata) {
    const auto now = Clock::now();
    if (userdata == nullptr || frame == nullptr || frame->data_len < 13 || stream >= kStreamsPerCamera) return;
    uint64_t sequence = 0;
    std::memcpy(&sequence, frame->data + 5, sizeof sequence);
    auto* received = static_cast<Received*>(userdata);
    std::lock_guard<std::mutex> lock(received->mutex);
    received->frames[stream].emplace_back(sequence, now);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

bool libraryStarted() {
    static const bool started = [] {
        drevik_init_param_s init{};
        init.role = 5;
        init.conn_max_num = 64;
        init.live_data_cb = onLive;
        init.log_cb = quiet;
        return drevik_init(&init) == MIRV_RET_SUCCESS;
    }();
    return started;
}

struct CameraRun {
    std::unique_ptr<fake_drevik::Camera> camera = std::make_unique<fake_drevik::Camera>();
    std::unique_ptr<Received> received = std::make_unique<Received>();
    mirv_session_s* session = nullptr;
    int streams = 0;
};

void BM_LiveStreams(benchmark::State& state) {
    const int streams = static_cast<int>(state.range(0));
    if (!libraryStarted()) {
        state.SkipWithError("drevik_init failed");
        return;
    }
    std::vector<CameraRun> runs((streams + kStreamsPerCamera - 1) / kStreamsPerCamera);
    for (size_t i = 0; i < runs.size(); ++i) {
        CameraRun& run = runs[i];
        run.streams = std::min(kStreamsPerCamera, streams - static_cast<int>(i) * kStreamsPerCamera);
        run.camera->script([](fake_drevik::CameraScript& s) {
            s.live_default.audio = false;
            s.live_default.fps = 25;
        });
        drevik_connect_param_s p{};
        p.version = 0x00020002;
        std::strcpy(p.ip, "127.0.0.1");
        p.port = run.camera->port();
        std::strcpy(p.username, "admin");
        std::strcpy(p.password, "Bench-Pass-1");
        p.timeout = 3;
        p.heartbeat_interval = 60;
        p.userdata = run.received.get();
        if (drevik_connect(&p, &run.session) != MIRV_RET_SUCCESS) {
            state.SkipWithError("connect failed");
            return;
        }
    }
    for (auto _ : state) {
        const double cpu_before = cpuSeconds();
        const auto start = Clock::now();
        for (CameraRun& run : runs)
            for (int s = 0; s < run.streams; ++s) drevik_live_start(run.session, 0, static_cast<uint8_t>(s));
        std::this_thread::sleep_for(kWindow);
        for (CameraRun& run : runs)
            for (int s = 0; s < run.streams; ++s) drevik_live_stop(run.session, 0, static_cast<uint8_t>(s));
        // Frames already on the way still count as delivered.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpu_before;

        int64_t sent = 0, delivered = 0;
        std::vector<double> latencies_ms;
        for (CameraRun& run : runs) {
            std::map<std::pair<uint32_t, uint64_t>, Clock::time_point> sent_at;
            for (const fake_drevik::SentFrame& f : run.camera->sentFrames()) {
                if (f.kind != fake_drevik::StreamKind::Live) continue;
                sent_at[{f.id, f.sequence}] = f.sent_at;
                ++sent;
            }
            std::lock_guard<std::mutex> lock(run.received->mutex);
            for (uint32_t s = 0; s < kStreamsPerCamera; ++s) {
                for (const auto& [sequence, at] : run.received->frames[s]) {
                    ++delivered;
                    auto found = sent_at.find({s, sequence});
                    if (found != sent_at.end())
                        latencies_ms.push_back(std::chrono::duration<double, std::milli>(at - found->second).count());
                }
            }
        }
        state.SetIterationTime(wall);
        const double window = std::chrono::duration<double>(kWindow).count();
        state.counters["frames/s"] = benchmark::Counter(static_cast<double>(delivered) / window);
        state.counters["sent"] = benchmark::Counter(static_cast<double>(sent));
        state.counters["drops"] = benchmark::Counter(static_cast<double>(sent - delivered));
        state.counters["p50_ms"] = benchmark::Counter(percentile(latencies_ms, 0.50));
        state.counters["p99_ms"] = benchmark::Counter(percentile(latencies_ms, 0.99));
        state.counters["cpu_pct"] = benchmark::Counter(100.0 * cpu / wall);
    }
    reportPeakMemory(state);
    for (CameraRun& run : runs) drevik_disconnect(run.session);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}
BENCHMARK(BM_LiveStreams)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    drevik_release();
    sservice_exit();
    return 0;
}
