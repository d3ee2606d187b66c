// Helpers shared by the core's tests: the two profiles the faces use, an
// output capture, a datagram parser and an allocator that fails on demand.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ostrel/kcp/control.h"
#include "sim_harness.h"

namespace kcptest {

using ostrel::kcp::Control;
using ostrel::kcp::Profile;
using ostrel::kcp::SegmentHeader;

// Tests rely on these differences from the defaults: wndsize() ignores values of 0 or less and
// lifts the receive window to at least 128, fast retransmission of a segment has a limit, and
// state takes dead_state once a segment has been sent dead_link times.
inline Profile drevik_profile() {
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

inline Profile agent_profile() { return Profile(); }

// Every datagram a block put out, with the fake clock at that moment.
struct Capture {
    // Has to be set before an update, since capture_output() stamps datagrams with it; left alone,
    // the times stay 0.
    uint32_t now = 0;
    std::vector<std::vector<char>> datagrams;
    std::vector<uint32_t> times;
    void clear() {
        datagrams.clear();
        times.clear();
    }
};

// user is the pointer given to Control::create(), so a block with this hook must be created with a
// Capture. The bytes are copied and can be parsed long after the call.
inline int capture_output(const char* buf, int len, Control*, void* user) {
    auto* c = static_cast<Capture*>(user);
    c->datagrams.emplace_back(buf, buf + len);
    c->times.push_back(c->now);
    return 0;
}

struct ParsedSegment {
    SegmentHeader h;
    std::vector<char> data;
};

inline std::vector<ParsedSegment> parse(const std::vector<char>& d) {
    std::vector<ParsedSegment> out;
    size_t at = 0;
    // The unsigned subtraction can't wrap, because a length is checked before it is added to at. A
    // cut-off last segment is left out without an error, so a test that cares has to compare the
    // segment count.
    while (d.size() - at >= ostrel::kcp::kOverhead) {
        ParsedSegment s;
        ostrel::kcp::decode_header(reinterpret_cast<const unsigned char*>(d.data() + at), s.h);
        at += ostrel::kcp::kOverhead;
        if (s.h.len > d.size() - at) break;
        s.data.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + s.h.len));
        at += s.h.len;
        out.push_back(std::move(s));
    }
    return out;
}

// len comes from data, whatever h says. Results can be appended to one another to build a datagram
// of several segments.
inline std::vector<char> encode(const SegmentHeader& h, const std::vector<char>& data = {}) {
    std::vector<char> out(ostrel::kcp::kOverhead);
    SegmentHeader copy = h;
    copy.len = static_cast<uint32_t>(data.size());
    ostrel::kcp::encode_header(reinterpret_cast<unsigned char*>(out.data()), copy);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Allocator that counts live allocations and fails the n-th call from arming.
struct FailingAllocator {
    // All blocks using this allocator share these counters and calls is never reset, so tests
    // compare live with an earlier reading or expect 0 once their blocks are destroyed.
    static inline long calls = 0;
    static inline long fail_at = -1;  // -1: never
    static inline long live = 0;
    static void* allocate(size_t n) {
        ++calls;
        if (fail_at >= 0 && calls == fail_at) return nullptr;
        ++live;
        return std::malloc(n);
    }
    static void release(void* p) {
        if (p == nullptr) return;
        --live;
        std::free(p);
    }
    // The failing call is kept as an absolute count: with calls at 20, arm(3) sets fail_at to 23,
    // so 21 and 22 succeed, 23 fails and 24 succeeds again.
    static void arm(long nth_from_now) { fail_at = nth_from_now < 0 ? -1 : calls + nth_from_now; }
    static ostrel::kcp::Allocator get() {
        ostrel::kcp::Allocator a;
        a.allocate = allocate;
        a.release = release;
        return a;
    }
};

// The core as a sim::Endpoint.
class CoreEndpoint : public ostrel::kcp::sim::Endpoint {
public:
    CoreEndpoint(uint32_t conv, const Profile& profile, ostrel::kcp::sim::Duplex& link, bool is_a)
        : link_(link), is_a_(is_a) {
        // The block gets this object's address as its user pointer and the hook below turns it
        // back into the endpoint, so the endpoint has to stay at one address while the block
        // lives.
        kcp_ = Control::create(conv, this, profile);
        kcp_->output = [](const char* buf, int len, Control*, void* user) {
            auto* self = static_cast<CoreEndpoint*>(user);
            self->link_.from(self->is_a_, buf, static_cast<size_t>(len));
            return 0;
        };
        buf_.resize(1 << 20);
    }
    ~CoreEndpoint() override { Control::destroy(kcp_); }
    Control* kcp() { return kcp_; }

    int send(const char* data, int len) override { return kcp_->send(data, len); }
    bool recv(std::vector<char>& out) override {
        int n = kcp_->recv(buf_.data(), static_cast<int>(buf_.size()));
        // Any negative code counts as nothing ready: no message, fragments missing, or a message
        // larger than the 1 MiB buffer.
        if (n < 0) return false;
        out.assign(buf_.begin(), buf_.begin() + n);
        return true;
    }
    void input(const char* data, size_t len) override { kcp_->input(data, static_cast<long>(len)); }
    void update(uint32_t now) override { kcp_->update(now); }
    uint64_t backlog() override { return static_cast<uint64_t>(kcp_->waitsnd()); }

private:
    ostrel::kcp::sim::Duplex& link_;
    bool is_a_;
    Control* kcp_ = nullptr;
    std::vector<char> buf_;
};

}  // namespace kcptest
