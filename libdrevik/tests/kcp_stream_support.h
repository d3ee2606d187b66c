#pragma once
// A KCP stream on the simulated link with a fake clock, for the stream tests
// and the benchmark.
#include <cstdint>
#include <random>
#include <vector>

#include "sim_harness.h"
#include "streams_service/streamkcp/stream_kcp.h"

namespace drevik_test {

class StreamEndpoint : public ostrel::kcp::sim::Endpoint {
public:
    // Frames go out with this frame kind; every eighth message is preceded
    // by an empty frame when with_empty is set.
    StreamEndpoint(ostrel::kcp::sim::Duplex& link, bool is_a, uint8_t kind = 6, bool with_empty = false)
        : link_(link), is_a_(is_a), kind_(kind), with_empty_(with_empty) {
        s_ = streams_kcp_create(0);
        streams_kcp_set_output(s_, output, this);
        streams_kcp_set_clock(s_, clock, &link_);
    }
    ~StreamEndpoint() override { streams_kcp_destroy(s_); }
    streams_kcp_s* stream() { return s_; }

    int send(const char* d, int n) override {
        if (with_empty_ && (rng_() & 7) == 0) {
            if (kcp_sendkcpdata(s_, 1, 0, kind_, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0) != 1) return -1;
            ++empty_sent_;
        }
        // Split the body over up to four buffers, as the service passes header and payload.
        const uint32_t len = static_cast<uint32_t>(n);
        const uint32_t a = len / 4, b = len / 3;
        return kcp_sendkcpdata(s_, 1, 0, kind_, d, d + a, d + a + b, nullptr, a, b, len - a - b, 0) == 1 ? 0 : -1;
    }
    bool recv(std::vector<char>& out) override {
        uint32_t len = 0;
        while (char* body = streams_kcp_get_frame(s_, &len)) {
            if (len == 0) {
                ++empty_received_;
                streams_kcp_pop_frame(s_);
                continue;
            }
            out.assign(body, body + len);
            streams_kcp_pop_frame(s_);
            return true;
        }
        return false;
    }
    void input(const char* d, size_t n) override { streams_kcp_input(s_, d, static_cast<uint32_t>(n)); }
    void update(uint32_t) override { streams_kcp_update(s_); }
    uint64_t backlog() override {
        uint32_t budget = 0, waiting = 0;
        uint8_t old = 0;
        streams_kcp_get_sendinfo(s_, &budget, &waiting, &old);
        return waiting;
    }

    uint64_t empty_sent() const { return empty_sent_; }
    uint64_t empty_received() const { return empty_received_; }

private:
    static int output(void* ctx, const char* data, uint32_t len) {
        auto* self = static_cast<StreamEndpoint*>(ctx);
        if (self->is_a_)
            self->link_.from_a(data, len);
        else
            self->link_.from_b(data, len);
        return 0;
    }
    static uint64_t clock(void* ctx) { return static_cast<ostrel::kcp::sim::Duplex*>(ctx)->now(); }

    ostrel::kcp::sim::Duplex& link_;
    bool is_a_;
    uint8_t kind_;
    bool with_empty_;
    std::mt19937 rng_{3};
    streams_kcp_s* s_ = nullptr;
    uint64_t empty_sent_ = 0;
    uint64_t empty_received_ = 0;
};

}  // namespace drevik_test
