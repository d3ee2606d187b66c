// The live server's push path: camera packets through Session::Push for
// one session with 0, 8 and 32 HTTP-FLV viewers on loopback, beside the
// bare FeedAvPacket of the same packets (the in-run baseline); the time
// from Push to a viewer of the hub (p50/p99) at 25 fps; MJPEG pictures to
// 64 subscribers. Peak memory with each figure.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_media/media_source.h"
#include "loopback_dial.h"
#include "peak_memory.h"
#include "qorvrtsp/qorvlivesrv/session.h"

using namespace pellwin;
using namespace pellwin::qorvlivesrv;
using Clock = std::chrono::steady_clock;

namespace {

struct Media {
    std::vector<Bytes> video;
    std::vector<Bytes> adts;
};

const Media& media() {
    static const Media m = [] {
        Media x;
        x.video = fake_media::makeH264Frames(125, 512, 384, 25);
        x.adts = fake_media::makeAacFrames(216, 44100, 1);
        return x;
    }();
    return m;
}

// The camera's packets in time order, made fresh: Push takes them shared.
std::vector<AVPacketPtr> cameraPackets(uint64_t base) {
    const Media& m = media();
    std::vector<AVPacketPtr> out;
    size_t a = 0;
    for (size_t i = 0; i < m.video.size(); ++i) {
        auto v = std::make_shared<packets::AVPacket>();
        v->AVFormat = kFormatH264;
        v->AVIFrame = i % 25 == 0;
        v->Timestamp = base + i * 40;
        v->Payload = m.video[i];
        out.push_back(v);
        for (; a < m.adts.size() && a * 1024 * 1000 / 44100 < (i + 1) * 40; ++a) {
            auto p = std::make_shared<packets::AVPacket>();
            p->AVFormat = kFormatAac;
            p->Timestamp = base + a * 1024 * 1000 / 44100;
            p->Payload = m.adts[a];
            out.push_back(p);
        }
    }
    return out;
}

using livebench::dial;

struct Live {
    std::shared_ptr<liveengine::Engine> engine;
    std::thread run;
    Live() {
        logs::DefaultLog()->SetLevel(logs::Level::Error);
        liveengine::Config c;
        c.HttpFlvEnable = true;
        engine = std::make_shared<liveengine::Engine>(c, logs::DefaultLog());
        run = std::thread([this] { (void)engine->Run(); });
        (void)engine->WaitRunning(std::chrono::seconds(30));
    }
    ~Live() {
        engine->Stop();
        run.join();
    }
};

void BM_PushHttpFlvViewers(benchmark::State& state) {
    const int viewers = static_cast<int>(state.range(0));
    Live live;
    size_t packets = 0;
    int round = 0;
    double pushSecs = 0, bareSecs = 0;
    for (auto _ : state) {
        const std::string name = "push" + std::to_string(round++);
        auto s = NewSession(live.engine, name).value();
        std::vector<int> fds;
        std::vector<std::thread> readers;
        const std::string get = "GET /live/" + name + ".flv HTTP/1.1\r\nHost: b\r\n\r\n";
        for (int i = 0; i < viewers; ++i) {
            int fd = dial(live.engine->HttpFlvPort());
            if (fd < 0 || ::send(fd, get.data(), get.size(), MSG_NOSIGNAL) != static_cast<long>(get.size())) {
                state.SkipWithError("viewer refused");
                return;
            }
            fds.push_back(fd);
            readers.emplace_back([fd] {
                char buf[65536];
                while (::recv(fd, buf, sizeof buf, 0) > 0) {
                }
            });
        }
        while (live.engine->Stat(name) && live.engine->Stat(name)->Subs.size() < static_cast<size_t>(viewers))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto pkts = cameraPackets(1700000000000ULL);
        auto t0 = Clock::now();
        for (const auto& p : pkts) (void)s->Push(p);
        pushSecs += std::chrono::duration<double>(Clock::now() - t0).count();
        packets += pkts.size();
        s->Close();
        for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
        for (auto& t : readers) t.join();
        for (int fd : fds) ::close(fd);

        // The same packets straight into a publish session, nobody watching.
        auto bare = live.engine->AddInSession(name + "bare").value();
        bare->SetVideoInput(liveengine::publish::VideoInput::AnnexB);
        auto again = cameraPackets(1700000000000ULL);
        auto t1 = Clock::now();
        bool asc = false;
        for (const auto& p : again) {
            liveengine::hub::SharedBytes b{p, p->Payload.data(), p->Payload.size()};
            if (p->AVFormat == kFormatAac) {
                if (!asc) {
                    auto h = ReadAdtsHeader(p->Payload.data(), p->Payload.size());
                    bare->FeedAudioSpecificConfig(h.value().AudioSpecificConfig());
                    asc = true;
                }
                bare->FeedAvPacket(97, static_cast<int64_t>(p->Timestamp), 0, b.Sub(7));
            } else {
                bare->FeedAvPacket(96, static_cast<int64_t>(p->Timestamp), 0, b);
            }
        }
        bareSecs += std::chrono::duration<double>(Clock::now() - t1).count();
        live.engine->DelInSession(name + "bare");
    }
    state.counters["viewers"] = viewers;
    state.counters["push_packets_per_s"] = static_cast<double>(packets) / pushSecs;
    state.counters["bare_feed_packets_per_s"] = static_cast<double>(packets) / bareSecs;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_PushHttpFlvViewers)->Arg(0)->Arg(8)->Arg(32)->ArgName("viewers")->Iterations(3)->UseRealTime();

// A hub viewer noting when each video frame reaches it.
class Arrivals : public liveengine::hub::Subscriber {
public:
    bool Send(const liveengine::hub::PacketPtr& p, uint32_t) override {
        if (p->typeId != 9 || p->sequenceHeader) return true;
        std::lock_guard<std::mutex> l(mu);
        at.push_back(Clock::now());
        cv.notify_all();
        return true;
    }
    void Close(bool) override {}
    liveengine::hub::SubscriberStat SubStat() const override { return {}; }
    liveengine::hub::SessionEventInfo Event() const override { return {}; }
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Clock::time_point> at;
};

void BM_PushToViewerLatency(benchmark::State& state) {
    logs::DefaultLog()->SetLevel(logs::Level::Error);
    auto engine = std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog());
    std::vector<double> lat;
    int round = 0;
    for (auto _ : state) {
        const std::string name = "lat" + std::to_string(round++);
        auto s = NewSession(engine, name).value();
        auto viewer = std::make_shared<Arrivals>();
        engine->Hub().Subscribe(name, viewer);
        auto pkts = cameraPackets(1700000000000ULL);
        auto next = Clock::now();
        for (const auto& p : pkts) {
            if (p->AVFormat != kFormatH264) {
                (void)s->Push(p);
                continue;
            }
            std::this_thread::sleep_until(next);
            next += std::chrono::milliseconds(40);
            size_t before;
            {
                std::lock_guard<std::mutex> l(viewer->mu);
                before = viewer->at.size();
            }
            auto t0 = Clock::now();
            (void)s->Push(p);
            std::unique_lock<std::mutex> l(viewer->mu);
            if (viewer->cv.wait_for(l, std::chrono::seconds(5), [&] { return viewer->at.size() > before; }))
                lat.push_back(std::chrono::duration<double, std::micro>(viewer->at.back() - t0).count());
        }
        s->Close();
    }
    std::sort(lat.begin(), lat.end());
    if (!lat.empty()) {
        state.counters["latency_p50_us"] = lat[lat.size() / 2];
        state.counters["latency_p99_us"] = lat[lat.size() * 99 / 100];
    }
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_PushToViewerLatency)->Iterations(1)->UseRealTime();

void BM_MjpegToSubscribers(benchmark::State& state) {
    const int subscribers = static_cast<int>(state.range(0));
    auto exec = std::make_shared<qorvlivesrv::Executor>(2);
    auto m = std::make_shared<MjpegMgr>(exec);
    std::vector<MjpegSubPtr> subs;
    std::atomic<uint64_t> read{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < subscribers; ++i) {
        subs.push_back(m->Sub());
        readers.emplace_back([s = subs.back(), &read] {
            while (s->Frame().Recv()) read.fetch_add(1);
        });
    }
    const Picture picture = liveengine::hub::SharedBytes::Own(Bytes(30000, 0x55));
    uint64_t fed = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        m->FeedAvPacket(kPayloadJpeg, 0, 0, picture);
        ++fed;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    m->Close();
    for (auto& t : readers) t.join();
    state.SetItemsProcessed(static_cast<int64_t>(fed));
    // Feeding never waits; each subscriber reads the newest picture it can.
    state.counters["feeds_per_s"] = static_cast<double>(fed) / secs;
    state.counters["pictures_read_per_subscriber_per_s"] = static_cast<double>(read.load()) / subscribers / secs;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_MjpegToSubscribers)->Arg(64)->ArgName("subscribers")->UseRealTime();

}  // namespace
