// Two message endpoints over a pair of simulated links, driven by a fake
// clock. Each face (the core itself, Ikcp_*, gkcp_*, the framed stream)
// adapts itself to Endpoint; transfer() then moves a seeded stream of
// numbered messages one way and checks that every byte arrives in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim_link.h"

namespace ostrel::kcp::sim {

class Endpoint {
public:
    virtual ~Endpoint() = default;
    // Queues one message; a negative result means refused.
    virtual int send(const char* data, int len) = 0;
    // Takes one complete message into out; false when none is ready.
    virtual bool recv(std::vector<char>& out) = 0;
    virtual void input(const char* data, size_t len) = 0;
    virtual void update(uint32_t now) = 0;
    // Segments (or bytes, the endpoint's own unit) queued and not yet acknowledged.
    virtual uint64_t backlog() = 0;
};

// Both directions and the clock. Endpoints hand their datagrams to
// from_a() / from_b() (or from() with their side) from inside their output
// hook.
class Duplex {
public:
    Duplex(const LinkConfig& a_to_b, const LinkConfig& b_to_a, uint32_t start = 0);

    void attach(Endpoint* a, Endpoint* b) {
        a_ = a;
        b_ = b;
    }
    void from_a(const char* data, size_t len) { ab_.send(now_, data, len); }
    void from_b(const char* data, size_t len) { ba_.send(now_, data, len); }
    void from(bool is_a, const char* data, size_t len) { is_a ? from_a(data, len) : from_b(data, len); }

    uint32_t now() const { return now_; }
    // Advances the clock by ms, delivers what has arrived, updates both ends.
    void step(uint32_t ms);

    const SimLink& a_to_b() const { return ab_; }
    const SimLink& b_to_a() const { return ba_; }

private:
    SimLink ab_;
    SimLink ba_;
    Endpoint* a_ = nullptr;
    Endpoint* b_ = nullptr;
    uint32_t now_;
};

struct TransferPlan {
    uint64_t total_bytes = 1 << 20;
    uint32_t min_message = 16;   // at least 12: the numbering header
    uint32_t max_message = 4000;
    uint64_t max_backlog = 256;  // in the sender's backlog unit
    uint32_t step_ms = 10;
    uint32_t send_every_ms = 0;  // pace: one message per this many ms; 0 = as the backlog allows
    uint32_t time_limit_ms = 600000;  // simulated
    uint64_t seed = 7;
};

struct TransferResult {
    bool ok = false;
    std::string error;  // first fault seen
    uint64_t bytes = 0;
    uint64_t messages = 0;
    uint32_t sim_ms = 0;
    std::vector<uint32_t> latencies_ms;  // per message, send to delivery
};

// Sends messages from a to b until total_bytes arrived; each message carries
// its number, its length and its send time, its bytes derived from the seed.
TransferResult transfer(Duplex& link, Endpoint& a, Endpoint& b, const TransferPlan& plan);

// Fills a message body the way transfer() does (for faces with their own drivers).
void fill_message(std::vector<char>& msg, uint32_t index, uint32_t now, uint64_t seed);
// Checks a message made by fill_message; empty string when it is intact.
std::string check_message(const std::vector<char>& msg, uint32_t expected_index, uint64_t seed);

}  // namespace ostrel::kcp::sim
