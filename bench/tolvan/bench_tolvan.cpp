// Live H.264 from the fake camera to 1 and 16 connections (frames/s, MB/s,
// p99 latency to the callback) beside a bare loopback TCP copy of the same
// frames, and the send ring's queueing rate beside a plain memcpy.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/utl_log.h"
#include "fake_tolvan_camera.h"
#include "fake_media/media_source.h"
#include "tcp_client/send_ring.h"
#include "tolvan_sdk.h"
#include "tolvan_sdk/tolv_msg.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double peakRssMb() {
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

const std::vector<fake_tolvan::Bytes>& frames() {
    static const std::vector<fake_tolvan::Bytes> f = fake_media::makeH264Frames(50, 1280, 720);
    return f;
}

std::atomic<int64_t> g_frames{0}, g_bytes{0};
std::atomic<int> g_connected{0};
std::mutex g_latMutex;
std::vector<int64_t> g_latencies;

void onConnect(TOLVAN_HANDLE, int state, void*) {
    if (state == 1) ++g_connected;
}
void onVideo(TOLVAN_HANDLE, tolv_video_frame_s* f, void*) {
    ++g_frames;
    g_bytes += f->len;
    int64_t lat = nowUs() - static_cast<int64_t>(f->timestamp);
    std::lock_guard<std::mutex> lock(g_latMutex);
    if (g_latencies.size() < 2000000) g_latencies.push_back(lat);
}
void quiet(const char*, void*) {}

void BM_LiveStream(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    tolvan::utl_log_set_sink(quiet, nullptr);
    TOLVAN_Init("bench", connections, 0, 0, onConnect, onVideo, nullptr, nullptr, nullptr, nullptr, nullptr);
    fake_tolvan::FakeTolvanCamera::Config cfg;
    cfg.address = "127.200.0." + std::to_string(connections);
    fake_tolvan::FakeTolvanCamera cam(cfg);
    if (!cam.start()) {
        state.SkipWithError("fake camera cannot listen");
        TOLVAN_Release();
        return;
    }
    g_connected = 0;
    std::vector<TOLVAN_HANDLE> handles(static_cast<size_t>(connections));
    for (auto& h : handles)
        TOLVAN_Connect(0, 0, cfg.address.c_str(), 0, 0, cfg.user.c_str(), cfg.password.c_str(), nullptr, 0, nullptr,
                       2000, &h);
    while (g_connected < connections) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cam.waitFor([&] { return cam.count(5) >= connections; }, 3000);
    cam.startVideoStream(frames(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto _ : state) {
        g_frames = 0;
        g_bytes = 0;
        {
            std::lock_guard<std::mutex> lock(g_latMutex);
            g_latencies.clear();
        }
        auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(secs);
        state.counters["frames_per_s"] = static_cast<double>(g_frames) / secs;
        state.counters["MB_per_s"] = static_cast<double>(g_bytes) / secs / 1e6;
        std::lock_guard<std::mutex> lock(g_latMutex);
        if (!g_latencies.empty()) {
            size_t at = g_latencies.size() * 99 / 100;
            std::nth_element(g_latencies.begin(), g_latencies.begin() + static_cast<long>(at), g_latencies.end());
            state.counters["p99_latency_us"] = static_cast<double>(g_latencies[at]);
        }
    }
    cam.stopVideoStream();
    for (auto h : handles) TOLVAN_Disconnect(h);
    TOLVAN_Release();
    cam.stop();
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_LiveStream)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the same frames written over one bare loopback TCP connection and read back.
void BM_LoopbackTcpBaseline(benchmark::State& state) {
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    socklen_t len = sizeof(sa);
    getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
    listen(lfd, 1);
    int c = socket(AF_INET, SOCK_STREAM, 0);
    connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    int s = accept(lfd, nullptr, nullptr);
    std::atomic<bool> run{true};
    std::atomic<int64_t> bytes{0};
    std::thread reader([&] {
        std::vector<char> buf(1 << 20);
        while (run) {
            ssize_t n = recv(s, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            bytes += n;
        }
    });
    std::thread writer([&] {
        size_t i = 0;
        while (run) {
            const auto& f = frames()[i++ % frames().size()];
            if (send(c, f.data(), f.size(), MSG_NOSIGNAL) <= 0) break;
        }
    });
    for (auto _ : state) {
        int64_t b0 = bytes;
        auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(secs);
        state.counters["MB_per_s"] = static_cast<double>(bytes - b0) / secs / 1e6;
    }
    run = false;
    shutdown(c, SHUT_RDWR);
    shutdown(s, SHUT_RDWR);
    writer.join();
    reader.join();
    close(c);
    close(s);
    close(lfd);
}
BENCHMARK(BM_LoopbackTcpBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Queueing into the send ring and taking out again, with a talk-sized body.
void BM_SendRingQueue(benchmark::State& state) {
    const int body = static_cast<int>(state.range(0));
    tolvan::tolv_send_ring_s ring(1 << 20);
    std::vector<uint8_t> payload(static_cast<size_t>(body), 0x5a), out;
    tolv_msg_head_s head = tolvan::tolv_msg_head(23, 0, 0, 0);
    uint32_t free = 0, have = 0, want = 0;
    for (auto _ : state) {
        ring.put_data(head, payload.data(), body, &free);
        ring.take(out, &have, &want);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_SendRingQueue)->Arg(320)->Arg(65536);

// Baseline: one plain copy of the same bytes in and out.
void BM_MemcpyBaseline(benchmark::State& state) {
    const size_t body = static_cast<size_t>(state.range(0)) + 56;
    std::vector<uint8_t> a(body, 0x5a), b(body), c(body);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), body);
        std::memcpy(c.data(), b.data(), body);
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyBaseline)->Arg(320)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
