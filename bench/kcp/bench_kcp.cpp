// KCP benchmark: messages over the simulated link (fake clock, seeded loss and
// jitter). Reports wall-clock MB/s (CPU cost of the protocol), MB/s in
// simulated time (what the protocol gets out of the link), retransmissions,
// mean / p99 / peak message latency and the process's peak memory. The
// baseline moves the same datagram bytes through the link without KCP.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <numeric>
#include <vector>

#include "ostrel/kcp/control.h"
#include "sim_harness.h"
#ifdef OSTREL_BENCH_IKCP
#include "qerpc/ikcp/ikcp.h"
#endif
#ifdef OSTREL_BENCH_GKCP
#include <cstring>

#include "streams_service/streamkcp/gkcp.h"
#include "streams_service/streamkcp/stream_extract_frame.h"
#include "streams_service/streamkcp/stream_kcp.h"
#endif

namespace {

using ostrel::kcp::Control;
using ostrel::kcp::Profile;
using namespace ostrel::kcp::sim;

double peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss);
}

Profile drevik_profile() {
    Profile p;
    p.snd_wnd = p.rcv_wnd = p.rmt_wnd = 128;
    p.window_rule = ostrel::kcp::WindowRule::KeepNonPositive;
    p.min_rcv_wnd = 128;
    p.backoff = ostrel::kcp::Backoff::Graded;
    p.fastlimit = 5;
    p.max_fragments = 127;
    p.dead_link = 20;
    p.dead_state = 0xFFFFFFFFu;
    return p;
}

// An endpoint that can also say how often it retransmitted and how large its window is.
class FaceEndpoint : public Endpoint {
public:
    virtual uint32_t retransmissions() = 0;
    virtual uint32_t window() = 0;
};

class CoreEndpoint : public FaceEndpoint {
public:
    CoreEndpoint(const Profile& p, Duplex& link, bool is_a) : link_(link), is_a_(is_a), buf_(1 << 20) {
        kcp_ = Control::create(1, this, p);
        kcp_->output = [](const char* b, int n, Control*, void* u) {
            auto* self = static_cast<CoreEndpoint*>(u);
            if (self->is_a_)
                self->link_.from_a(b, static_cast<size_t>(n));
            else
                self->link_.from_b(b, static_cast<size_t>(n));
            return 0;
        };
    }
    ~CoreEndpoint() override { Control::destroy(kcp_); }
    Control* kcp() { return kcp_; }
    int send(const char* d, int n) override { return kcp_->send(d, n); }
    bool recv(std::vector<char>& out) override {
        int n = kcp_->recv(buf_.data(), static_cast<int>(buf_.size()));
        if (n < 0) return false;
        out.assign(buf_.begin(), buf_.begin() + n);
        return true;
    }
    void input(const char* d, size_t n) override { kcp_->input(d, static_cast<long>(n)); }
    void update(uint32_t now) override { kcp_->update(now); }
    uint64_t backlog() override { return static_cast<uint64_t>(kcp_->waitsnd()); }
    uint32_t retransmissions() override { return kcp_->xmit; }
    uint32_t window() override { return kcp_->snd_wnd; }

private:
    Duplex& link_;
    bool is_a_;
    Control* kcp_ = nullptr;
    std::vector<char> buf_;
};

#ifdef OSTREL_BENCH_IKCP
class IkcpEndpoint : public FaceEndpoint {
public:
    IkcpEndpoint(Duplex& link, bool is_a, bool fast) : buf_(1 << 20) {
        using namespace pellwin::ikcp;
        kcp_ = Ikcp_create(1, nullptr);
        kcp_->Output = [&link, is_a](const uint8_t* b, int n, Ikcpcb*, void*) {
            if (is_a)
                link.from_a(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
            else
                link.from_b(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
            return n;
        };
        if (fast) {
            Ikcp_nodelay(kcp_, 1, 10, 2, 1);
            Ikcp_wndsize(kcp_, 128, 128);
        }
    }
    ~IkcpEndpoint() override { pellwin::ikcp::Ikcp_release(kcp_); }
    int send(const char* d, int n) override {
        return pellwin::ikcp::Ikcp_send(kcp_, reinterpret_cast<const uint8_t*>(d), n);
    }
    bool recv(std::vector<char>& out) override {
        int n = pellwin::ikcp::Ikcp_recv(kcp_, buf_.data(), static_cast<int>(buf_.size()));
        if (n < 0) return false;
        out.assign(buf_.begin(), buf_.begin() + n);
        return true;
    }
    void input(const char* d, size_t n) override {
        pellwin::ikcp::Ikcp_input(kcp_, reinterpret_cast<const uint8_t*>(d), static_cast<long>(n));
    }
    void update(uint32_t now) override { pellwin::ikcp::Ikcp_update(kcp_, now); }
    uint64_t backlog() override { return kcp_->nsnd_buf + kcp_->nsnd_que; }
    uint32_t retransmissions() override { return kcp_->xmit; }
    uint32_t window() override { return kcp_->snd_wnd; }

private:
    pellwin::ikcp::Ikcpcb* kcp_;
    std::vector<uint8_t> buf_;
};
#endif

// No protocol: each message is one datagram on a lossless link. Measures
// what the harness itself costs, so the KCP rows can be read against it.
class PassEndpoint : public Endpoint {
public:
    PassEndpoint(Duplex& link, bool is_a) : link_(link), is_a_(is_a) {}
    int send(const char* d, int n) override {
        if (is_a_)
            link_.from_a(d, static_cast<size_t>(n));
        else
            link_.from_b(d, static_cast<size_t>(n));
        return 0;
    }
    bool recv(std::vector<char>& out) override {
        if (inbox_.empty()) return false;
        out.swap(inbox_.front());
        inbox_.erase(inbox_.begin());
        return true;
    }
    void input(const char* d, size_t n) override { inbox_.emplace_back(d, d + n); }
    void update(uint32_t) override {}
    uint64_t backlog() override { return inbox_.size(); }

private:
    Duplex& link_;
    bool is_a_;
    std::vector<std::vector<char>> inbox_;
};

enum Setup { kDrevikStream = 0, kAgentDefault = 1, kAgentFast = 2 };

void configure(Setup s, Control* k) {
    if (s == kDrevikStream) {
        k->wndsize(1024, 1024);
        k->set_nodelay(1, 20, 2, 1);
        k->rx_minrto = 80;
    } else if (s == kAgentFast) {
        k->set_nodelay(1, 10, 2, 1);
        k->wndsize(128, 128);
    }
}

#ifdef OSTREL_BENCH_GKCP
class GkcpEndpoint : public FaceEndpoint {
public:
    GkcpEndpoint(Duplex& link, bool is_a) : link_(link), is_a_(is_a), buf_(1 << 20) {
        kcp_ = gkcp_create(0, this);
        gkcp_setoutput(kcp_, [](const char* b, int n, gkcp_cb*, void* u) {
            auto* self = static_cast<GkcpEndpoint*>(u);
            if (self->is_a_)
                self->link_.from_a(b, static_cast<size_t>(n));
            else
                self->link_.from_b(b, static_cast<size_t>(n));
            return 0;
        });
        gkcp_wndsize(kcp_, 1024, 1024);
        gkcp_nodelay(kcp_, 1, 20, 2, 1);
        kcp_->rx_minrto = 80;
    }
    ~GkcpEndpoint() override { gkcp_release(kcp_); }
    int send(const char* d, int n) override {
        const char* bufs[] = {d};
        const uint32_t lens[] = {static_cast<uint32_t>(n)};
        return gkcp_send_ext(kcp_, bufs, lens, 1, n, 0, STREAMS_KCP_BLOCK);
    }
    bool recv(std::vector<char>& out) override {
        int n = gkcp_recv(kcp_, buf_.data(), static_cast<int>(buf_.size()));
        if (n < 0) return false;
        out.assign(buf_.begin(), buf_.begin() + n);
        return true;
    }
    void input(const char* d, size_t n) override { gkcp_input(kcp_, d, static_cast<long>(n)); }
    void update(uint32_t now) override { gkcp_update(kcp_, now); }
    uint64_t backlog() override { return static_cast<uint64_t>(gkcp_waitsnd(kcp_)); }
    uint32_t retransmissions() override { return kcp_->xmit; }
    uint32_t window() override { return kcp_->snd_wnd; }

private:
    Duplex& link_;
    bool is_a_;
    gkcp_cb* kcp_;
    std::vector<char> buf_;
};
#endif

// setup 0: the Drevik stream's settings; 1: the agent's defaults; 2: the
// agent's no-delay mode (1, 10, 2, 1 with windows of 128).
std::unique_ptr<FaceEndpoint> make_endpoint(Setup setup, Duplex& link, bool is_a) {
#ifdef OSTREL_BENCH_GKCP
    if (setup == kDrevikStream) return std::make_unique<GkcpEndpoint>(link, is_a);
#endif
#ifdef OSTREL_BENCH_IKCP
    if (setup != kDrevikStream) return std::make_unique<IkcpEndpoint>(link, is_a, setup == kAgentFast);
#endif
    auto e = std::make_unique<CoreEndpoint>(setup == kDrevikStream ? drevik_profile() : Profile(), link, is_a);
    configure(setup, e->kcp());
    return e;
}

struct Figures {
    double retrans = 0, sim_ms = 0, mean_ms = 0, p99_ms = 0, peak_ms = 0;
    uint64_t bytes = 0;
};

void add_latencies(Figures& f, std::vector<uint32_t> lat) {
    if (lat.empty()) return;
    std::sort(lat.begin(), lat.end());
    f.mean_ms = std::accumulate(lat.begin(), lat.end(), 0.0) / static_cast<double>(lat.size());
    f.p99_ms = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
    f.peak_ms = lat.back();
}

TransferPlan bulk_plan(uint64_t seed) {
    TransferPlan plan;
    plan.total_bytes = 4 << 20;
    plan.min_message = 200;
    plan.max_message = 8000;
    plan.time_limit_ms = 3600000;
    plan.seed = seed;
    return plan;
}

// Baseline: the same messages as plain datagrams through a lossless link.
void BM_Passthrough(benchmark::State& state) {
    uint64_t bytes = 0;
    for (auto _ : state) {
        LinkConfig cfg{0.0, 0.0, 10, 10, 1};
        Duplex link(cfg, cfg);
        PassEndpoint a(link, true), b(link, false);
        link.attach(&a, &b);
        TransferPlan plan = bulk_plan(1);
        plan.max_backlog = 64;
        TransferResult r = transfer(link, a, b, plan);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        bytes += r.bytes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["peak_rss_KB"] = peak_rss_kb();
}

// range(0): setup, range(1): loss in tenths of a percent, range(2) and
// range(3): one-way delay bounds in ms, range(4): 1 = paced latency run.
void BM_Kcp(benchmark::State& state) {
    const bool paced = state.range(4) != 0;
    const auto setup = static_cast<Setup>(state.range(0));
    const double loss = static_cast<double>(state.range(1)) / 1000.0;
    const auto dmin = static_cast<uint32_t>(state.range(2));
    const auto dmax = static_cast<uint32_t>(state.range(3));
    Figures f;
    uint64_t seed = 1;
    for (auto _ : state) {
        LinkConfig ab{loss, 0.0, dmin, dmax, seed};
        LinkConfig ba{loss, 0.0, dmin, dmax, seed + 100};
        Duplex link(ab, ba);
        auto a = make_endpoint(setup, link, true);
        auto b = make_endpoint(setup, link, false);
        link.attach(a.get(), b.get());
        TransferPlan plan = bulk_plan(seed++);
        plan.max_backlog = a->window();
        plan.step_ms = setup == kAgentDefault ? 10 : 5;
        if (paced) {
            // Latency under light load: 1 KB every 20 ms, clock steps of 1 ms.
            plan.total_bytes = 1 << 20;
            plan.min_message = plan.max_message = 1000;
            plan.send_every_ms = 20;
            plan.step_ms = 1;
        }
        TransferResult r = transfer(link, *a, *b, plan);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        f.bytes += r.bytes;
        f.retrans += a->retransmissions();
        f.sim_ms += r.sim_ms;
        add_latencies(f, r.latencies_ms);
    }
    const double iters = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(f.bytes));
    state.counters["sim_MBps"] = (static_cast<double>(f.bytes) / 1e6) / (f.sim_ms / 1000.0);
    state.counters["retrans"] = f.retrans / iters;
    state.counters["mean_ms"] = f.mean_ms;
    state.counters["p99_ms"] = f.p99_ms;
    state.counters["peak_ms"] = f.peak_ms;
    state.counters["peak_rss_KB"] = peak_rss_kb();
}

void LossTable(benchmark::internal::Benchmark* b) {
    for (int setup : {kDrevikStream, kAgentDefault, kAgentFast})
        for (int loss : {0, 10, 50}) b->Args({setup, loss, 10, 10, 0});
    // The latency aim: 10 % loss, round trips of 60 to 125 ms, light load.
    for (int setup : {kDrevikStream, kAgentDefault, kAgentFast}) b->Args({setup, 100, 30, 62, 1});
    b->ArgNames({"setup", "loss_permille", "delay_min", "delay_max", "paced"});
}

#ifdef OSTREL_BENCH_GKCP
// The frame extractor over a stream of frames of range(0) bytes, fed in
// pieces of one KCP message (34,816 bytes), each frame taken and popped.
std::string framed_stream(size_t frame, size_t total) {
    std::string one(STREAMS_KCP_MARKER);
    uint32_t n = static_cast<uint32_t>(frame);
    one.append(reinterpret_cast<const char*>(&n), 4);
    one.append(frame, 'f');
    std::string all;
    while (all.size() < total) all += one;
    return all;
}

void BM_Extractor(benchmark::State& state) {
    const std::string all = framed_stream(static_cast<size_t>(state.range(0)), 8u << 20);
    uint64_t frames = 0;
    for (auto _ : state) {
        stream_exframe_s* ex = stream_exframe_open(1u << 20);
        stream_exframe_set_syncflag(ex, reinterpret_cast<const uint8_t*>(STREAMS_KCP_MARKER), STREAMS_KCP_MARKER_LEN);
        for (size_t at = 0; at < all.size(); at += STREAMS_KCP_BLOCK) {
            const size_t n = std::min<size_t>(STREAMS_KCP_BLOCK, all.size() - at);
            stream_exframe_deal_streamdata(ex, all.data() + at, static_cast<int>(n));
            uint32_t len = 0;
            while (char* body = stream_exframe_data_peek(ex, &len)) {
                benchmark::DoNotOptimize(body);
                stream_exframe_pop(ex);
                ++frames;
            }
        }
        stream_exframe_close(ex);
    }
    state.SetBytesProcessed(static_cast<int64_t>(all.size() * state.iterations()));
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["peak_rss_KB"] = peak_rss_kb();
}

// Baseline: one allocation and one copy per frame body, what the extractor
// itself must do at least.
void BM_ExtractorBaseline(benchmark::State& state) {
    const size_t frame = static_cast<size_t>(state.range(0));
    const std::string all = framed_stream(frame, 8u << 20);
    const size_t step = frame + STREAMS_KCP_HEAD_LEN;
    for (auto _ : state) {
        for (size_t at = 0; at + step <= all.size(); at += step) {
            char* copy = static_cast<char*>(std::malloc(frame));
            std::memcpy(copy, all.data() + at + STREAMS_KCP_HEAD_LEN, frame);
            benchmark::DoNotOptimize(copy);
            std::free(copy);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(all.size() * state.iterations()));
    state.counters["peak_rss_KB"] = peak_rss_kb();
}
#endif

}  // namespace

#ifdef OSTREL_BENCH_GKCP
BENCHMARK(BM_ExtractorBaseline)->Arg(1024)->Arg(102400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extractor)->Arg(1024)->Arg(102400)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Passthrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kcp)->Apply(LossTable)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
