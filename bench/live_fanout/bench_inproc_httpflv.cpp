// In-process publishing to HTTP-FLV viewers: the engine, with one session
// fed H.264 and AAC at 25 fps from inside its own process, serves 1, 10 and
// 100 loopback HTTP-FLV viewers that read everything. The engine and its
// publisher run in a child, so the CPU per published packet and the peak
// memory are the engine's own; latency runs from FeedAvPacket to a viewer's
// read (both on the monotonic clock). Also FeedAvPacket's cost per packet
// with no viewer at all.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "fake_media/flv_writer.h"
#include "fake_media/media_source.h"
#include "liveengine/engine/engine.h"
#include "loopback_dial.h"
#include "peak_memory.h"

using namespace pellwin;
using namespace pellwin::liveengine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSeconds = 5;
constexpr int kFps = 25;

struct CameraMedia {
    std::vector<Bytes> video;  // Annex B
    std::vector<Bytes> aac;    // raw
    Bytes asc;
};

const CameraMedia& cameraMedia() {
    static const CameraMedia m = [] {
        CameraMedia c;
        c.video = fake_media::makeH264Frames(kSeconds * kFps, 512, 384, kFps);
        auto adts = fake_media::makeAacFrames(kSeconds * 44100 / 1024 + 1, 44100, 1);
        if (!adts.empty()) c.asc = fake_media::aacAudioSpecificConfig(adts.front());
        for (auto& f : adts) c.aac.emplace_back(f.begin() + 7, f.end());
        return c;
    }();
    return m;
}

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Feeds the whole media at 25 fps; the send time of each video timestamp
// goes into `sent`. The number of packets fed is returned.
size_t feedAll(publish::InSession& s, std::vector<std::pair<uint32_t, int64_t>>* sent) {
    const CameraMedia& m = cameraMedia();
    s.SetVideoInput(publish::VideoInput::AnnexB);
    s.FeedAudioSpecificConfig(m.asc);
    size_t packets = 0, ai = 0;
    auto t0 = Clock::now();
    for (size_t f = 0; f < m.video.size(); ++f) {
        if (sent) std::this_thread::sleep_until(t0 + std::chrono::milliseconds(f * 1000 / kFps));
        const uint32_t ts = static_cast<uint32_t>(f * 1000 / kFps);
        for (; ai < m.aac.size() && ai * 1024 * 1000 / 44100 <= ts; ++ai, ++packets)
            s.FeedAvPacket(publish::kPayloadAac, static_cast<int64_t>(ai * 1024 * 1000 / 44100), 0,
                           hub::SharedBytes::Own(m.aac[ai]));
        if (sent) sent->emplace_back(ts, nowUs());
        s.FeedAvPacket(publish::kPayloadH264, ts, 0, hub::SharedBytes::Own(m.video[f]));
        ++packets;
    }
    return packets;
}

bool writeAll(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        long k = ::write(fd, c, n);
        if (k <= 0) return false;
        c += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}
bool readAll(int fd, void* p, size_t n) {
    char* c = static_cast<char*>(p);
    while (n > 0) {
        long k = ::read(fd, c, n);
        if (k <= 0) return false;
        c += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// The engine and its publisher in a child: it tells its port, waits for
// the go, publishes, and answers with its usage and the send times.
struct Child {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    uint16_t port = 0;

    Child() {
        cameraMedia();  // made before the fork, outside the measure
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            logs::DefaultLog()->SetLevel(logs::Level::Error);
            Config cfg;
            cfg.HttpFlvEnable = true;
            Engine engine(cfg, logs::DefaultLog());
            std::thread run([&] { (void)engine.Run(); });
            if (!engine.WaitRunning(std::chrono::seconds(30))) ::_exit(1);
            auto s = engine.AddInSession("bench");
            if (!s) ::_exit(1);
            uint16_t p = engine.HttpFlvPort();
            (void)writeAll(up[1], &p, sizeof p);
            char c;
            (void)readAll(down[0], &c, 1);
            rusage before{};
            ::getrusage(RUSAGE_SELF, &before);
            std::vector<std::pair<uint32_t, int64_t>> sent;
            double packets = static_cast<double>(feedAll(*s.value(), &sent));
            rusage after{};
            ::getrusage(RUSAGE_SELF, &after);
            auto us = [](const timeval& a, const timeval& b) {
                return static_cast<double>(a.tv_sec - b.tv_sec) * 1e6 + static_cast<double>(a.tv_usec - b.tv_usec);
            };
            (void)readAll(down[0], &c, 1);  // the viewers have everything
            engine.DelInSession("bench");
            std::array<double, 4> usage{us(after.ru_utime, before.ru_utime), us(after.ru_stime, before.ru_stime),
                                        static_cast<double>(after.ru_maxrss), packets};
            uint32_t n = static_cast<uint32_t>(sent.size());
            (void)writeAll(up[1], usage.data(), sizeof usage);
            (void)writeAll(up[1], &n, sizeof n);
            (void)writeAll(up[1], sent.data(), n * sizeof sent[0]);
            engine.Stop();
            run.join();
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        toChild = down[1];
        fromChild = up[0];
        if (!readAll(fromChild, &port, sizeof port)) port = 0;
    }
    void Go() { (void)writeAll(toChild, "g", 1); }
    void Finish(std::array<double, 4>& usage, std::map<uint32_t, int64_t>& sent) {
        (void)writeAll(toChild, "f", 1);
        uint32_t n = 0;
        (void)readAll(fromChild, usage.data(), sizeof usage);
        (void)readAll(fromChild, &n, sizeof n);
        std::vector<std::pair<uint32_t, int64_t>> s(n);
        (void)readAll(fromChild, s.data(), n * sizeof s[0]);
        for (auto& [ts, at] : s) sent[ts] = at;
        ::waitpid(pid, nullptr, 0);
        ::close(toChild);
        ::close(fromChild);
    }
};

using livebench::dial;

// A viewer that reads the whole stream, noting when each video tag came.
struct Viewer {
    int fd = -1;
    std::thread t;
    std::vector<std::pair<uint32_t, int64_t>> arrivals;
    uint64_t bytes = 0;
    size_t videoTags = 0;

    void Run(size_t wantVideo) {
        Bytes in;
        uint8_t buf[65536];
        size_t at = 0;
        bool header = false;
        while (videoTags < wantVideo) {
            long n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            bytes += static_cast<uint64_t>(n);
            const int64_t now = nowUs();
            in.insert(in.end(), buf, buf + n);
            if (!header) {
                auto end = std::search(in.begin(), in.end(), std::begin("\r\n\r\n"), std::end("\r\n\r\n") - 1);
                if (end == in.end()) continue;
                at = static_cast<size_t>(end - in.begin()) + 4 + 13;  // HTTP header, FLV header
                header = true;
            }
            while (in.size() >= at + 11) {
                size_t size = size_t{in[at + 1]} << 16 | size_t{in[at + 2]} << 8 | in[at + 3];
                if (in.size() < at + 11 + size + 4) break;
                if (in[at] == 9 && size > 1 && in[at + 12] == 1) {
                    uint32_t ts = uint32_t{in[at + 4]} << 16 | uint32_t{in[at + 5]} << 8 | in[at + 6] | uint32_t{in[at + 7]} << 24;
                    arrivals.emplace_back(ts, now);
                    ++videoTags;
                }
                at += 11 + size + 4;
            }
            if (at > (1u << 20)) {
                in.erase(in.begin(), in.begin() + static_cast<long>(at));
                at = 0;
            }
        }
    }
};

void BM_InProcHttpFlvFanout(benchmark::State& state) {
    const int viewers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Child child;
        if (!child.port) {
            state.SkipWithError("no engine");
            return;
        }
        std::vector<std::unique_ptr<Viewer>> vs;
        const std::string get = "GET /live/bench.flv HTTP/1.1\r\nHost: b\r\n\r\n";
        for (int i = 0; i < viewers; ++i) {
            auto v = std::make_unique<Viewer>();
            v->fd = dial(child.port);
            if (v->fd < 0 || ::send(v->fd, get.data(), get.size(), MSG_NOSIGNAL) != static_cast<long>(get.size())) {
                state.SkipWithError("viewer refused");
                return;
            }
            vs.push_back(std::move(v));
        }
        // Every viewer gets the key-frame-started run; the first group is
        // whole since they wait before the publisher starts.
        const size_t want = cameraMedia().video.size();
        for (auto& v : vs) v->t = std::thread([p = v.get(), want] { p->Run(want); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the requests are in
        auto t0 = Clock::now();
        child.Go();
        for (auto& v : vs) v->t.join();
        double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        std::array<double, 4> usage{};
        std::map<uint32_t, int64_t> sent;
        child.Finish(usage, sent);
        std::vector<double> lat;
        uint64_t bytes = 0;
        for (auto& v : vs) {
            ::close(v->fd);
            bytes += v->bytes;
            for (auto& [ts, at] : v->arrivals) {
                auto s = sent.find(ts);
                if (s != sent.end()) lat.push_back(static_cast<double>(at - s->second) / 1000.0);
            }
        }
        std::sort(lat.begin(), lat.end());
        const double packets = usage[3] > 0 ? usage[3] : 1;
        state.counters["viewers"] = viewers;
        state.counters["engine_user_us_per_pkt"] = usage[0] / packets;
        state.counters["engine_sys_us_per_pkt"] = usage[1] / packets;
        state.counters["packets_per_s"] = packets / secs;
        if (!lat.empty()) {
            state.counters["latency_p50_ms"] = lat[lat.size() / 2];
            state.counters["latency_p99_ms"] = lat[lat.size() * 99 / 100];
        }
        state.counters["bytes_per_s"] = static_cast<double>(bytes) / secs;
        state.counters["engine_peak_rss_MiB"] = usage[2] / 1024.0;
    }
}
BENCHMARK(BM_InProcHttpFlvFanout)->Arg(1)->Arg(10)->Arg(100)->ArgName("viewers")->Iterations(1)->UseRealTime();

// FeedAvPacket with nobody watching: the whole cost of turning camera
// packets into shared FLV tags.
void BM_FeedAvPacketNoViewer(benchmark::State& state) {
    logs::DefaultLog()->SetLevel(logs::Level::Error);
    Engine engine(Config{}, logs::DefaultLog());
    size_t packets = 0;
    int round = 0;
    for (auto _ : state) {
        auto s = engine.AddInSession("feed" + std::to_string(round++));
        packets += feedAll(*s.value(), nullptr);
        engine.DelInSession(s.value()->StreamName());
    }
    state.SetItemsProcessed(static_cast<int64_t>(packets));
    state.counters["time_per_packet_s"] =
        benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_FeedAvPacketNoViewer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
