// The MJPEG view over the agent's HTTP route: one live session, viewers on
// loopback reading signed links, 15 fps of 50 KB pictures. Per figure: the
// pictures per second each full-speed viewer got, the feeder's time per
// picture (the subscriber walk on its own thread) with 0, 20 and 20 viewers
// of which 5 read slowly, and peak memory; beside it the same pictures
// written straight to 20 loopback sockets (the baseline).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/global/flvcheck.h"
#include "common/global/flvsign.h"
#include "controller/httpc/mjpeg.h"
#include "httpserver/server.h"
#include "liveengine/engine/engine.h"
#include "logs/qelog.h"
#include "loopback_dial.h"
#include "peak_memory.h"
#include "qorvrtsp/qorvlivesrv/group.h"
#include "qorvrtsp/qorvlivesrv/mjpeg.h"
#include "qorvrtsp/qorvlivesrv/session.h"

using namespace pellwin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kPictureBytes = 50 * 1024;
constexpr int kFps = 15;
constexpr int kPictures = 45;  // three seconds
constexpr char kDid[] = "bench-mjpeg";

qorvlivesrv::Picture picture(int i) {
    Bytes b(kPictureBytes, static_cast<uint8_t>(i % 200 + 1));
    b[0] = 0xFF, b[1] = 0xD8, b[2] = 0xFF, b[3] = 0xE0;
    return liveengine::hub::SharedBytes::Own(std::move(b));
}

struct Route {
    std::shared_ptr<liveengine::Engine> engine;
    std::thread run;
    std::shared_ptr<qorvlivesrv::SessionGroup> group;
    std::unique_ptr<httpserver::Server> http;
    Route() {
        logs::DefaultLog()->SetLevel(logs::Level::Error);
        liveengine::Config c;
        engine = std::make_shared<liveengine::Engine>(c, logs::DefaultLog());
        run = std::thread([this] { (void)engine->Run(); });
        (void)engine->WaitRunning(std::chrono::seconds(30));
        group = std::make_shared<qorvlivesrv::SessionGroup>(engine);
        global::SetLiveSessions(group);
        global::SetFlvSignSecret("bench-mjpeg-route-secret");
        httpserver::Settings s;
        s.HTTPPort = 0;
        http = std::make_unique<httpserver::Server>(s);
        http->Routes().Add("/v3/useragent/mjpeg/:uuid", httpserver::Make<controller::httpc::HandleMjpegController>());
        (void)http->Start();
    }
    ~Route() {
        http->Stop();
        global::SetLiveSessions(nullptr);
        group.reset();
        engine->Stop();
        run.join();
    }
    std::string request() const {
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        return "GET /v3/useragent/mjpeg/b?did=" + std::string(kDid) + "&&req_time=" + std::to_string(now) +
               "&&sign_key=" + global::GetFlvSignKey(kDid, now) + " HTTP/1.1\r\nHost: b\r\n\r\n";
    }
};

struct Viewer {
    int fd = -1;
    std::atomic<uint64_t> bytes{0};
    std::thread reader;
};

// Reads everything; a slow viewer takes 4 KB every 50 ms through a small
// receive buffer.
void startViewer(Viewer& v, uint16_t port, const std::string& get, bool slow) {
    v.fd = livebench::dial(port);
    if (v.fd < 0) return;
    if (slow) {
        int small = 4096;
        ::setsockopt(v.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    (void)::send(v.fd, get.data(), get.size(), MSG_NOSIGNAL);
    v.reader = std::thread([&v, slow] {
        char buf[65536];
        for (;;) {
            const long n = ::recv(v.fd, buf, slow ? 4096 : sizeof buf, 0);
            if (n <= 0) return;
            v.bytes.fetch_add(static_cast<uint64_t>(n));
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

void BM_MjpegRouteViewers(benchmark::State& state) {
    const int viewers = static_cast<int>(state.range(0));
    const int slow = static_cast<int>(state.range(1));
    Route route;
    double feedSecs = 0, runSecs = 0;
    uint64_t fed = 0, fastBytes = 0, slowBytes = 0;
    std::vector<qorvlivesrv::Picture> pictures;
    for (int i = 0; i < kPictures; ++i) pictures.push_back(picture(i));
    for (auto _ : state) {
        auto made = route.group->SessionReady(kDid, "bench", {qorvlivesrv::WithKind(qorvlivesrv::kKindMjpeg)});
        if (!made.ok()) {
            state.SkipWithError("no live session");
            return;
        }
        auto mgr = made.value()->Mjpeg();
        std::vector<std::unique_ptr<Viewer>> vs;
        for (int i = 0; i < viewers; ++i) {
            vs.push_back(std::make_unique<Viewer>());
            startViewer(*vs.back(), route.http->HTTPPort(), route.request(), i < slow);
        }
        while (mgr->SubCount() < viewers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = Clock::now();
        for (int i = 0; i < kPictures; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000 / kFps) * i);
            const auto t0 = Clock::now();
            mgr->writeSub(pictures[i]);
            feedSecs += std::chrono::duration<double>(Clock::now() - t0).count();
            ++fed;
        }
        runSecs += std::chrono::duration<double>(Clock::now() - start).count();
        route.group->CloseSession(kDid);
        // A slow viewer's backlog is not waited for: it leaves now.
        for (int i = 0; i < slow; ++i) {
            slowBytes += vs[i]->bytes.load();
            ::shutdown(vs[i]->fd, SHUT_RDWR);
        }
        for (auto& v : vs) {
            if (v->reader.joinable()) v->reader.join();
            ::close(v->fd);
        }
        for (int i = slow; i < viewers; ++i) fastBytes += vs[i]->bytes.load();
    }
    const int fast = viewers - slow;
    state.counters["feeder_us_per_picture"] = fed ? feedSecs * 1e6 / static_cast<double>(fed) : 0;
    state.counters["pictures_per_s_per_viewer"] =
        fast > 0 && runSecs > 0 ? static_cast<double>(fastBytes) / kPictureBytes / fast / runSecs : 0;
    state.counters["slow_pictures_per_s"] =
        slow > 0 && runSecs > 0 ? static_cast<double>(slowBytes) / kPictureBytes / slow / runSecs : 0;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_MjpegRouteViewers)
    ->Args({0, 0})
    ->Args({20, 0})
    ->Args({20, 5})
    ->ArgNames({"viewers", "slow"})
    ->Iterations(1)
    ->UseRealTime();

// A connected pair of TCP sockets on 127.0.0.1; false when none.
bool loopbackPair(int& writer, int& reader) {
    const int lis = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(lis, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(lis, 1) != 0 ||
        ::getsockname(lis, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(lis);
        return false;
    }
    writer = livebench::dial(ntohs(a.sin_port));
    reader = writer < 0 ? -1 : ::accept4(lis, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(lis);
    return writer >= 0 && reader >= 0;
}

// The baseline: the same pictures written straight to 20 loopback sockets
// whose readers keep up, one after the other on the feeder's thread.
void BM_MjpegDirectSockets(benchmark::State& state) {
    constexpr int kSockets = 20;
    double writeSecs = 0;
    uint64_t fed = 0;
    std::vector<qorvlivesrv::Picture> pictures;
    for (int i = 0; i < kPictures; ++i) pictures.push_back(picture(i));
    for (auto _ : state) {
        std::vector<int> out;
        std::vector<std::thread> readers;
        for (int i = 0; i < kSockets; ++i) {
            int pair[2];
            if (!loopbackPair(pair[0], pair[1])) {
                state.SkipWithError("no loopback pair");
                return;
            }
            out.push_back(pair[0]);
            readers.emplace_back([fd = pair[1]] {
                char buf[65536];
                while (::recv(fd, buf, sizeof buf, 0) > 0) {
                }
                ::close(fd);
            });
        }
        const auto start = Clock::now();
        for (int i = 0; i < kPictures; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000 / kFps) * i);
            const auto t0 = Clock::now();
            for (int fd : out) {
                size_t done = 0;
                while (done < pictures[i].size) {
                    const long n = ::send(fd, pictures[i].data + done, pictures[i].size - done, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    done += static_cast<size_t>(n);
                }
            }
            writeSecs += std::chrono::duration<double>(Clock::now() - t0).count();
            ++fed;
        }
        for (int fd : out) ::shutdown(fd, SHUT_RDWR), ::close(fd);
        for (auto& t : readers) t.join();
    }
    state.counters["write_us_per_picture"] = fed ? writeSecs * 1e6 / static_cast<double>(fed) : 0;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_MjpegDirectSockets)->Iterations(1)->UseRealTime();

}  // namespace
