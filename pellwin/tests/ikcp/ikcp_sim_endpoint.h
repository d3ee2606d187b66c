// The agent's KCP face as an endpoint of the simulated link, for the face's
// tests and the KCP benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qerpc/ikcp/ikcp.h"
#include "sim_harness.h"

namespace pellwin::ikcp {

class IkcpEndpoint : public ostrel::kcp::sim::Endpoint {
public:
    IkcpEndpoint(ostrel::kcp::sim::Duplex& link, bool is_a, uint32_t conv = 0x5150) : buf_(1 << 20) {
        kcp_ = Ikcp_create(conv, nullptr);
        kcp_->Output = [&link, is_a](const uint8_t* b, int n, Ikcpcb*, void*) {
            link.from(is_a, reinterpret_cast<const char*>(b), static_cast<size_t>(n));
            return n;
        };
    }
    ~IkcpEndpoint() override { Ikcp_release(kcp_); }
    IkcpEndpoint(const IkcpEndpoint&) = delete;
    IkcpEndpoint& operator=(const IkcpEndpoint&) = delete;

    Ikcpcb* kcp() { return kcp_; }
    int send(const char* d, int n) override { return Ikcp_send(kcp_, reinterpret_cast<const uint8_t*>(d), n); }
    bool recv(std::vector<char>& out) override {
        int n = Ikcp_recv(kcp_, buf_.data(), static_cast<int>(buf_.size()));
        if (n < 0) return false;
        out.assign(buf_.begin(), buf_.begin() + n);
        return true;
    }
    void input(const char* d, size_t n) override {
        Ikcp_input(kcp_, reinterpret_cast<const uint8_t*>(d), static_cast<long>(n));
    }
    void update(uint32_t now) override { Ikcp_update(kcp_, now); }
    uint64_t backlog() override { return kcp_->nsnd_buf + kcp_->nsnd_que; }

private:
    Ikcpcb* kcp_;
    std::vector<uint8_t> buf_;
};

}  // namespace pellwin::ikcp
