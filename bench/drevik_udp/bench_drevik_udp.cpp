// Frames through the UDP transport on 127.0.0.1: a version-2 client and the
// transport's own listener, KCP stream in both directions. Reports frames/s,
// MB/s, process CPU time and peak memory; the baseline moves frames of the
// same size as plain loopback datagrams (cut to the UDP limit).
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "streams_service/ss_param.h"
#include "streams_service/udp/udpservice.h"

namespace {

void reportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kb"] = benchmark::Counter(static_cast<double>(usage.ru_maxrss));
}

std::atomic<uint64_t> g_to_service_frames{0};
std::atomic<uint64_t> g_to_client_frames{0};
std::atomic<uint32_t> g_peer{0};

void onopen(uint64_t service, uint32_t conn, uint64_t) {
    if (service != 0) g_peer = conn;
}

void onmessage(uint64_t service, uint32_t, uint64_t, uint32_t, char*, uint32_t, uint32_t) {
    (service != 0 ? g_to_service_frames : g_to_client_frames).fetch_add(1);
}

uint16_t freePort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// The transport with one client connected to its listener; both stay for the
// whole run.
struct Link {
    uint32_t client = 0;
    uint32_t peer = 0;
    Link() {
        udp_service_init();
        ss_wrap_callbacks_s cbs{};
        cbs.onopen = onopen;
        cbs.onmessage = onmessage;
        const uint16_t port = freePort();
        ss_service_param_s service{};
        service.transport = SS_TRANSPORT_UDP;
        service.port = port;
        service.usrdata = 1;
        udp_service_create(1, &service, &cbs);
        ss_param_s param{};
        param.transport = SS_TRANSPORT_UDP_CONN;
        param.ip = htonl(INADDR_LOOPBACK);
        param.port = port;
        param.version = 2;
        client = udp_service_create(0, &param, &cbs);
        // The first frame makes the listener's peer.
        send(client, std::vector<char>(16, 'h'));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (g_peer.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        peer = g_peer.load();
    }
    static int send(uint32_t node, const std::vector<char>& frame) {
        const char* parts[4] = {frame.data(), nullptr, nullptr, nullptr};
        const uint32_t lens[4] = {static_cast<uint32_t>(frame.size()), 0, 0, 0};
        return udp_service_senddata(node, 0, 16, 6, parts, lens, 2);
    }
};

Link& link() {
    static Link l;
    return l;
}

// Keeps at most `window` frames between the sender and the receiver.
void runFrames(benchmark::State& state, uint32_t from, std::atomic<uint64_t>& received) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<char> frame(size, 'f');
    const uint64_t window = size >= 65536 ? 8 : 128;
    const uint64_t start = received.load();
    uint64_t sent = 0;
    for (auto _ : state) {
        while (sent - (received.load() - start) >= window) std::this_thread::yield();
        Link::send(from, frame);
        ++sent;
    }
    while (received.load() - start < sent) std::this_thread::yield();
    state.SetBytesProcessed(static_cast<int64_t>(sent * size));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    reportPeakMemory(state);
}

void BM_ClientToService(benchmark::State& state) {
    if (link().peer == 0) {
        state.SkipWithError("the listener saw no peer");
        return;
    }
    runFrames(state, link().client, g_to_service_frames);
}

void BM_ServiceToClient(benchmark::State& state) {
    if (link().peer == 0) {
        state.SkipWithError("the listener saw no peer");
        return;
    }
    runFrames(state, link().peer, g_to_client_frames);
}

// Baseline: the same frames as loopback datagrams to a reading thread.
void BM_PlainLoopbackDatagrams(benchmark::State& state) {
    const size_t size = std::min<size_t>(static_cast<size_t>(state.range(0)), 60000);
    int rx = socket(AF_INET, SOCK_DGRAM, 0);
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    int buf = 4 << 20;
    setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(rx, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(rx, reinterpret_cast<sockaddr*>(&addr), &len);
    timeval tv{0, 200000};
    setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::atomic<uint64_t> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<char> in(65536);
        while (!stop.load())
            if (recv(rx, in.data(), in.size(), 0) > 0) received.fetch_add(1);
    });
    const std::vector<char> frame(size, 'f');
    uint64_t sent = 0;
    for (auto _ : state) {
        while (sent - received.load() >= 64) std::this_thread::yield();
        if (sendto(tx, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) > 0) ++sent;
    }
    while (received.load() < sent) std::this_thread::yield();
    stop = true;
    reader.join();
    close(rx);
    close(tx);
    state.SetBytesProcessed(static_cast<int64_t>(sent * size));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK(BM_PlainLoopbackDatagrams)->Arg(1024)->Arg(102400)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ClientToService)->Arg(1024)->Arg(102400)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ServiceToClient)->Arg(1024)->Arg(102400)->MeasureProcessCPUTime()->UseRealTime();

BENCHMARK_MAIN();
