// WebSocket transport and message thread pool of the Drevik library.
//   BM_TcpCopy          baseline: the same frames over a bare loopback TCP pair
//   BM_WsClientToServer library client to library listener, binary frames
//   BM_PlainHandOff     baseline: one mutex-and-condition queue, one consumer
//   BM_ThreadPoolPost   posts of 8 clients through the pool, 1 and 4 workers
// Frame sizes 1 KB and 64 KB; frames/s as items, MB/s as bytes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peak_memory.h"
#include "streams_service/ss_param.h"
#include "streams_service/ws/ws.h"
#include "streams_service_app/message_deal_threadpool.h"

namespace {

// Bytes in flight allowed before the sender waits for the receiver.
const uint64_t kWindow = 512 * 1024;

uint16_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

struct Flow {
    std::mutex m;
    std::condition_variable cv;
    uint64_t received = 0;  // bytes
    uint32_t opened = 0;
    uint32_t peer = 0;

    void add(uint64_t n) {
        std::lock_guard<std::mutex> g(m);
        received += n;
        cv.notify_all();
    }
    void waitBelow(uint64_t sent) {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return sent - received <= kWindow; });
    }
    void waitAll(uint64_t sent) {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return received >= sent; });
    }
};

Flow g_flow;

void onOpen(uint64_t service, uint32_t conn, uint64_t) {
    std::lock_guard<std::mutex> g(g_flow.m);
    if (service != 0) g_flow.peer = conn;
    ++g_flow.opened;
    g_flow.cv.notify_all();
}
void onMessage(uint64_t, uint32_t, uint64_t, uint32_t, char*, uint32_t size, uint32_t) { g_flow.add(size); }

// One listener and one client for the whole run.
uint32_t wsClient() {
    static uint32_t client = [] {
        ws_socket_init();
        ss_wrap_callbacks_s cbs{};
        cbs.onopen = onOpen;
        cbs.onmessage = onMessage;
        const uint16_t port = freePort();
        ss_service_param_s sp{};
        sp.transport = SS_TRANSPORT_WS;
        sp.port = port;
        sp.usrdata = 1;
        ws_socket_create(1, &sp, &cbs);
        ss_param_s cp{};
        cp.transport = SS_TRANSPORT_WS_CONN;
        cp.ip = htonl(INADDR_LOOPBACK);
        cp.port = port;
        const uint32_t id = ws_socket_create(0, &cp, &cbs);
        std::unique_lock<std::mutex> l(g_flow.m);
        g_flow.cv.wait(l, [] { return g_flow.opened >= 2; });
        return id;
    }();
    return client;
}

void BM_WsClientToServer(benchmark::State& state) {
    const uint32_t client = wsClient();
    const std::string frame(static_cast<size_t>(state.range(0)), 'f');
    const char* parts[4] = {frame.data(), nullptr, nullptr, nullptr};
    const uint32_t lens[4] = {static_cast<uint32_t>(frame.size()), 0, 0, 0};
    uint64_t sent;
    {
        std::lock_guard<std::mutex> g(g_flow.m);
        sent = g_flow.received;
    }
    for (auto _ : state) {
        g_flow.waitBelow(sent);
        ws_sendframe(client, 0, 0, 6, parts, lens, 2);
        sent += frame.size();
    }
    g_flow.waitAll(sent);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    reportPeakMemory(state);
}

void BM_TcpCopy(benchmark::State& state) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t alen = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &alen);
    listen(listener, 1);
    const int out = socket(AF_INET, SOCK_STREAM, 0);
    connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int in = accept(listener, nullptr, nullptr);
    close(listener);

    const size_t size = static_cast<size_t>(state.range(0));
    std::atomic<bool> done{false};
    std::atomic<uint64_t> total{0};
    std::thread reader([&] {
        std::vector<char> buf(65536);
        for (;;) {
            const ssize_t n = recv(in, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            total += static_cast<uint64_t>(n);
        }
        done = true;
    });
    const std::string frame(size + 2, 'f');  // with a small header, as a frame has
    for (auto _ : state) {
        const char* p = frame.data();
        size_t left = frame.size();
        while (left > 0) {
            const ssize_t n = send(out, p, left, 0);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    shutdown(out, SHUT_WR);
    reader.join();
    close(out);
    close(in);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    reportPeakMemory(state);
}

std::atomic<uint64_t> g_handled{0};

int countHandler(uint32_t, uint8_t*, int, uint8_t) {
    g_handled.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void BM_ThreadPoolPost(benchmark::State& state) {
    messsage_deal_threadpool_create(static_cast<int>(state.range(0)), countHandler);
    g_handled = 0;
    uint8_t msg[64] = {};
    uint32_t client = 0;
    for (auto _ : state) messsage_deal_threadpool_post(client++ % 8, msg, sizeof msg, 2);
    while (g_handled.load() < static_cast<uint64_t>(state.iterations())) std::this_thread::yield();
    messsage_deal_threadpool_destroy();
    state.SetItemsProcessed(state.iterations());
    reportPeakMemory(state);
}

void BM_PlainHandOff(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::vector<uint8_t>> queue;
    bool stop = false;
    uint64_t handled = 0;
    std::thread consumer([&] {
        std::unique_lock<std::mutex> l(m);
        for (;;) {
            cv.wait(l, [&] { return stop || !queue.empty(); });
            while (!queue.empty()) {
                queue.pop_front();
                ++handled;
            }
            if (stop) break;
        }
    });
    uint8_t msg[64] = {};
    for (auto _ : state) {
        std::lock_guard<std::mutex> g(m);
        queue.emplace_back(msg, msg + sizeof msg);
        cv.notify_one();
    }
    {
        std::lock_guard<std::mutex> g(m);
        stop = true;
        cv.notify_one();
    }
    consumer.join();
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations());
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK(BM_TcpCopy)->Arg(1024)->Arg(64 * 1024)->UseRealTime();
BENCHMARK(BM_WsClientToServer)->Arg(1024)->Arg(64 * 1024)->UseRealTime();
BENCHMARK(BM_PlainHandOff)->UseRealTime();
BENCHMARK(BM_ThreadPoolPost)->Arg(1)->Arg(4)->UseRealTime();

BENCHMARK_MAIN();
