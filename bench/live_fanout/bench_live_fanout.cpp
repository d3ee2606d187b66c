// Fan-out of the live-streaming engine: one RTMP publisher (25 fps video of
// about 1 Mbit/s and AAC audio, from tools/fake_media) to 1, 10 and 100
// loopback RTMP viewers that discard what they read. The engine runs in a
// child process, so its own CPU (user, system) per published packet and its
// peak memory are measured apart from the peers. Beside them: packets/s,
// publish-to-receive latency p50/p99 and bytes/s, with a bare loopback TCP
// copy of the same run as the baseline.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_media/flv_writer.h"
#include "liveengine/rtmp/amf0.h"
#include "liveengine/rtmp/chunk.h"
#include "liveengine/rtmp/control.h"
#include "liveengine/rtmp/handshake.h"
#include "liveengine/rtmp/server.h"
#include "loopback_dial.h"
#include "peak_memory.h"

using namespace pellwin;
using namespace pellwin::liveengine;
using Clock = std::chrono::steady_clock;
using amf0::Value;

namespace {

constexpr int kSeconds = 5;
constexpr int kFps = 25;

// ---- media as FLV tag bodies ----

std::vector<Bytes> nals(const Bytes& au) {
    std::vector<Bytes> out;
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= au.size()) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && au[end - 1] == 0) --end;
                out.emplace_back(au.begin() + static_cast<long>(start), au.begin() + static_cast<long>(end));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos) out.emplace_back(au.begin() + static_cast<long>(start), au.end());
    return out;
}

struct Media {
    Bytes avcHeader, aacHeader;
    std::vector<Bytes> video;  // FLV bodies
    std::vector<Bytes> audio;
    size_t videoBytes = 0;
};

Media makeMedia() {
    Media m;
    auto frames = fake_media::makeH264Frames(kSeconds * kFps, 512, 384, kFps);
    for (size_t f = 0; f < frames.size(); ++f) {
        Bytes body{static_cast<uint8_t>(f % kFps == 0 ? 0x17 : 0x27), 1, 0, 0, 0};
        for (auto& n : nals(frames[f])) {
            uint8_t type = n[0] & 0x1F;
            if (f == 0 && (type == 7 || type == 8) && m.avcHeader.empty()) {
                // SPS then PPS make the decoder configuration.
                static Bytes sps;
                if (type == 7) {
                    sps = n;
                } else {
                    m.avcHeader = {0x17, 0, 0, 0, 0, 1, sps[1], sps[2], sps[3], 0xFF, 0xE1,
                                   static_cast<uint8_t>(sps.size() >> 8), static_cast<uint8_t>(sps.size())};
                    Append(m.avcHeader, sps);
                    m.avcHeader.insert(m.avcHeader.end(), {1, static_cast<uint8_t>(n.size() >> 8), static_cast<uint8_t>(n.size())});
                    Append(m.avcHeader, n);
                }
            }
            uint32_t len = static_cast<uint32_t>(n.size());
            body.insert(body.end(), {static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16),
                                     static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)});
            Append(body, n);
        }
        m.videoBytes += body.size();
        m.video.push_back(std::move(body));
    }
    auto aac = fake_media::makeAacFrames(kSeconds * 44100 / 1024 + 1, 44100, 1);
    m.aacHeader = {0xAF, 0};
    Append(m.aacHeader, fake_media::aacAudioSpecificConfig(aac.front()));
    for (auto& a : aac) {
        Bytes body{0xAF, 1};
        body.insert(body.end(), a.begin() + 7, a.end());
        m.audio.push_back(std::move(body));
    }
    return m;
}

// ---- plain sockets ----

using livebench::dial;

bool sendAll(int fd, const Bytes& b) {
    size_t off = 0;
    while (off < b.size()) {
        long n = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

bool handshake(int fd) {
    if (!sendAll(fd, rtmp::ClientHello())) return false;
    Bytes s(1 + 2 * rtmp::kHandshakeSize);
    size_t got = 0;
    while (got < s.size()) {
        long n = ::recv(fd, s.data() + got, s.size() - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return sendAll(fd, rtmp::ClientAck(s.data(), s.size()).value());
}

bool begin(int fd, const char* verb) {
    return handshake(fd) &&
           sendAll(fd, rtmp::CommandMsg({Value::String("connect"), Value::Number(1),
                                         Value::Object({{"app", Value::String("live")}})},
                                        0, rtmp::kDefaultChunkSize)) &&
           sendAll(fd, rtmp::CommandMsg({Value::String("createStream"), Value::Number(2), Value::Null()}, 0,
                                        rtmp::kDefaultChunkSize)) &&
           sendAll(fd, rtmp::CommandMsg({Value::String(verb), Value::Number(3), Value::Null(), Value::String("b")}, 1,
                                        rtmp::kDefaultChunkSize));
}

// ---- the engine in a child ----

struct Engine {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    uint16_t port = 0;

    Engine() {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            logs::DefaultLog()->SetLevel(logs::Level::Error);
            rtmp::Server srv({}, logs::DefaultLog(), {});
            if (!srv.Start().ok()) ::_exit(1);
            uint16_t p = srv.Port();
            rusage before{};
            ::getrusage(RUSAGE_SELF, &before);
            (void)!::write(up[1], &p, sizeof p);
            char c;
            (void)!::read(down[0], &c, 1);
            rusage after{};
            ::getrusage(RUSAGE_SELF, &after);
            double usage[3] = {
                static_cast<double>(after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1e6 +
                    static_cast<double>(after.ru_utime.tv_usec - before.ru_utime.tv_usec),
                static_cast<double>(after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1e6 +
                    static_cast<double>(after.ru_stime.tv_usec - before.ru_stime.tv_usec),
                static_cast<double>(after.ru_maxrss)};
            (void)!::write(up[1], usage, sizeof usage);
            srv.Stop();
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        toChild = down[1];
        fromChild = up[0];
        (void)!::read(fromChild, &port, sizeof port);
    }
    // (user µs, system µs, peak KiB) of the engine since it started.
    std::array<double, 3> Finish() {
        std::array<double, 3> u{};
        (void)!::write(toChild, "x", 1);
        (void)!::read(fromChild, u.data(), sizeof(double) * 3);
        ::waitpid(pid, nullptr, 0);
        ::close(toChild);
        ::close(fromChild);
        return u;
    }
};

// A viewer that reads everything, noting when each video timestamp came.
struct Viewer {
    int fd = -1;
    std::thread t;
    std::vector<std::pair<uint32_t, Clock::time_point>> arrivals;
    uint64_t bytes = 0;

    void Run() {
        rtmp::ChunkReader reader;
        std::vector<rtmp::Message> msgs;
        uint8_t buf[65536];
        for (;;) {
            long n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            bytes += static_cast<uint64_t>(n);
            auto now = Clock::now();
            if (!reader.Feed(buf, static_cast<size_t>(n), msgs).ok()) return;
            for (auto& m : msgs)
                if (m.typeId == rtmp::kVideo) arrivals.emplace_back(m.timestamp, now);
            msgs.clear();
        }
    }
};

const Media& media() {
    static const Media m = makeMedia();
    return m;
}

void BM_LiveFanout(benchmark::State& state) {
    const int viewers = static_cast<int>(state.range(0));
    const Media& m = media();
    for (auto _ : state) {
        Engine eng;
        if (!eng.port) {
            state.SkipWithError("no engine");
            return;
        }
        std::vector<std::unique_ptr<Viewer>> vs;
        for (int i = 0; i < viewers; ++i) {
            auto v = std::make_unique<Viewer>();
            v->fd = dial(eng.port);
            if (v->fd < 0 || !begin(v->fd, "play")) {
                state.SkipWithError("viewer refused");
                return;
            }
            vs.push_back(std::move(v));
        }
        for (auto& v : vs) v->t = std::thread([p = v.get()] { p->Run(); });
        int pub = dial(eng.port);
        if (pub < 0 || !begin(pub, "publish")) {
            state.SkipWithError("publisher refused");
            return;
        }
        // Drain what the engine answers the publisher.
        std::thread drain([pub] {
            uint8_t b[4096];
            while (::recv(pub, b, sizeof b, 0) > 0) {
            }
        });
        // Viewers play before the publisher comes; give the last play a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sendAll(pub, rtmp::SetChunkSizeMsg(rtmp::kOutChunkSize));
        sendAll(pub, rtmp::ChunkMessage(rtmp::kVideoCsid, 0, rtmp::kVideo, 1, m.avcHeader));
        sendAll(pub, rtmp::ChunkMessage(rtmp::kAudioCsid, 0, rtmp::kAudio, 1, m.aacHeader));
        std::map<uint32_t, Clock::time_point> sent;
        size_t packets = 2, ai = 0;
        auto t0 = Clock::now();
        for (size_t f = 0; f < m.video.size(); ++f) {
            auto due = t0 + std::chrono::milliseconds(f * 1000 / kFps);
            std::this_thread::sleep_until(due);
            uint32_t ts = static_cast<uint32_t>(f * 1000 / kFps);
            while (ai < m.audio.size() && ai * 1024 * 1000 / 44100 <= ts) {
                sendAll(pub, rtmp::ChunkMessage(rtmp::kAudioCsid, static_cast<uint32_t>(ai * 1024 * 1000 / 44100),
                                                rtmp::kAudio, 1, m.audio[ai]));
                ++ai;
                ++packets;
            }
            sent[ts] = Clock::now();
            sendAll(pub, rtmp::ChunkMessage(rtmp::kVideoCsid, ts, rtmp::kVideo, 1, m.video[f]));
            ++packets;
        }
        double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::shutdown(pub, SHUT_RDWR);
        drain.join();
        ::close(pub);
        auto usage = eng.Finish();  // the engine closes the viewers as it stops
        std::vector<double> lat;
        uint64_t bytes = 0;
        for (auto& v : vs) {
            v->t.join();
            ::close(v->fd);
            bytes += v->bytes;
            for (auto& [ts, at] : v->arrivals) {
                auto s = sent.find(ts);
                if (s != sent.end()) lat.push_back(std::chrono::duration<double, std::milli>(at - s->second).count());
            }
        }
        std::sort(lat.begin(), lat.end());
        state.counters["viewers"] = viewers;
        state.counters["engine_user_us_per_pkt"] = usage[0] / static_cast<double>(packets);
        state.counters["engine_sys_us_per_pkt"] = usage[1] / static_cast<double>(packets);
        state.counters["packets_per_s"] = static_cast<double>(packets) / secs;
        state.counters["video_kbit_per_s"] = static_cast<double>(m.videoBytes) * 8 / kSeconds / 1000;
        if (!lat.empty()) {
            state.counters["latency_p50_ms"] = lat[lat.size() / 2];
            state.counters["latency_p99_ms"] = lat[lat.size() * 99 / 100];
        }
        state.counters["bytes_per_s"] = static_cast<double>(bytes) / secs;
        state.counters["engine_peak_rss_MiB"] = usage[2] / 1024.0;
    }
}
BENCHMARK(BM_LiveFanout)->Arg(1)->Arg(10)->Arg(100)->ArgName("viewers")->Iterations(1)->UseRealTime();

// The baseline: one bare loopback TCP copy, as fast as it goes.
void BM_BaselineTcpCopy(benchmark::State& state) {
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lfd, 1);
    socklen_t len = sizeof a;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    int out = dial(ntohs(a.sin_port));
    int in = ::accept(lfd, nullptr, nullptr);
    constexpr size_t kTotal = 512u << 20;
    std::atomic<uint64_t> got{0};
    for (auto _ : state) {
        got = 0;
        std::thread reader([&] {
            uint8_t buf[65536];
            while (got < kTotal) {
                long n = ::recv(in, buf, sizeof buf, 0);
                if (n <= 0) break;
                got += static_cast<uint64_t>(n);
            }
        });
        Bytes chunk(65536, 1);
        auto t0 = Clock::now();
        for (size_t sentBytes = 0; sentBytes < kTotal; sentBytes += chunk.size()) sendAll(out, chunk);
        reader.join();
        double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["bytes_per_s"] = static_cast<double>(kTotal) / secs;
    }
    ::close(out);
    ::close(in);
    ::close(lfd);
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_BaselineTcpCopy)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
