#include "sim_harness.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace ostrel::kcp::sim {

namespace {

void put32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

uint32_t get32(const char* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Message bytes come from a seeded table, copied with a per-message offset,
// so building and checking messages costs about a memcpy.
constexpr size_t kTable = 1 << 20;

const std::vector<char>& pattern_table(uint64_t seed) {
    static thread_local uint64_t table_seed = ~0ull;
    static thread_local std::vector<char> table;
    if (table_seed != seed || table.empty()) {
        std::mt19937_64 rng(seed);
        table.resize(kTable);
        for (size_t i = 0; i < kTable; i += 8) {
            uint64_t v = rng();
            std::memcpy(table.data() + i, &v, 8);
        }
        table_seed = seed;
    }
    return table;
}

size_t pattern_start(uint32_t index) { return (static_cast<size_t>(index) * 40503u) % kTable; }

// Calls fn(offset in message, table pointer, length) over the message body.
template <class F>
void walk_pattern(uint64_t seed, uint32_t index, size_t from, size_t to, F&& fn) {
    const std::vector<char>& table = pattern_table(seed);
    size_t pos = (pattern_start(index) + from) % kTable;
    for (size_t at = from; at < to;) {
        const size_t n = std::min(to - at, kTable - pos);
        fn(at, table.data() + pos, n);
        at += n;
        pos = 0;
    }
}

constexpr size_t kHead = 12;  // index, length, send time

}  // namespace

Duplex::Duplex(const LinkConfig& a_to_b, const LinkConfig& b_to_a, uint32_t start)
    : ab_(a_to_b), ba_(b_to_a), now_(start) {}

void Duplex::step(uint32_t ms) {
    now_ += ms;
    std::vector<char> d;
    while (ab_.pop_due(now_, d)) b_->input(d.data(), d.size());
    while (ba_.pop_due(now_, d)) a_->input(d.data(), d.size());
    a_->update(now_);
    b_->update(now_);
}

void fill_message(std::vector<char>& msg, uint32_t index, uint32_t now, uint64_t seed) {
    if (msg.size() < kHead) msg.resize(kHead);
    put32(msg.data(), index);
    put32(msg.data() + 4, static_cast<uint32_t>(msg.size()));
    put32(msg.data() + 8, now);
    walk_pattern(seed, index, kHead, msg.size(),
                 [&](size_t at, const char* src, size_t n) { std::memcpy(msg.data() + at, src, n); });
}

std::string check_message(const std::vector<char>& msg, uint32_t expected_index, uint64_t seed) {
    if (msg.size() < kHead) return "message shorter than its header";
    uint32_t index = get32(msg.data());
    if (index != expected_index)
        return "message " + std::to_string(index) + " arrived where " + std::to_string(expected_index) +
               " was expected";
    if (get32(msg.data() + 4) != msg.size())
        return "message " + std::to_string(index) + " has length " + std::to_string(msg.size()) +
               ", sent with " + std::to_string(get32(msg.data() + 4));
    size_t bad = 0;
    bool differs = false;
    walk_pattern(seed, index, kHead, msg.size(), [&](size_t at, const char* src, size_t n) {
        if (differs || std::memcmp(msg.data() + at, src, n) == 0) return;
        differs = true;
        for (size_t i = 0; i < n; ++i)
            if (msg[at + i] != src[i]) {
                bad = at + i;
                break;
            }
    });
    if (differs) return "message " + std::to_string(index) + " differs at byte " + std::to_string(bad);
    return {};
}

TransferResult transfer(Duplex& link, Endpoint& a, Endpoint& b, const TransferPlan& plan) {
    TransferResult r;
    std::mt19937_64 rng(plan.seed);
    const uint32_t lo = plan.min_message < kHead ? static_cast<uint32_t>(kHead) : plan.min_message;
    const uint32_t hi = plan.max_message < lo ? lo : plan.max_message;
    std::uniform_int_distribution<uint32_t> size_of(lo, hi);
    const uint32_t start = link.now();
    uint64_t queued_bytes = 0;
    uint32_t next_send = 0;
    uint32_t next_recv = 0;
    std::vector<char> msg;
    std::vector<char> got;
    uint32_t next_paced = link.now();
    while (r.bytes < plan.total_bytes) {
        while (queued_bytes < plan.total_bytes && a.backlog() < plan.max_backlog) {
            if (plan.send_every_ms > 0) {
                if (static_cast<int32_t>(link.now() - next_paced) < 0) break;
                next_paced += plan.send_every_ms;
            }
            msg.assign(size_of(rng), 0);
            fill_message(msg, next_send, link.now(), plan.seed);
            int rc = a.send(msg.data(), static_cast<int>(msg.size()));
            if (rc < 0) {
                r.error = "send of message " + std::to_string(next_send) + " refused: " + std::to_string(rc);
                return r;
            }
            queued_bytes += msg.size();
            ++next_send;
        }
        link.step(plan.step_ms);
        while (b.recv(got)) {
            std::string fault = check_message(got, next_recv, plan.seed);
            if (!fault.empty()) {
                r.error = fault;
                return r;
            }
            r.latencies_ms.push_back(link.now() - get32(got.data() + 8));
            r.bytes += got.size();
            ++r.messages;
            ++next_recv;
        }
        r.sim_ms = link.now() - start;
        if (r.sim_ms > plan.time_limit_ms) {
            r.error = "time limit reached after " + std::to_string(r.bytes) + " bytes";
            return r;
        }
    }
    r.ok = true;
    return r;
}

}  // namespace ostrel::kcp::sim
