// One direction of a simulated datagram link with a fake millisecond clock:
// seeded loss, duplication and delay jitter (which reorders datagrams). Same
// seed, same sends, same deliveries, so KCP tests are deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

namespace ostrel::kcp::sim {

struct LinkConfig {
    double loss = 0.0;       // chance that a datagram is lost
    double duplicate = 0.0;  // chance that a delivered datagram arrives twice
    uint32_t delay_min = 5;  // one-way delay in ms, drawn uniformly per datagram
    uint32_t delay_max = 5;
    uint64_t seed = 1;
};

struct LinkStats {
    uint64_t sent = 0;
    uint64_t lost = 0;
    uint64_t duplicated = 0;
    uint64_t delivered = 0;
    uint64_t bytes_sent = 0;
};

class SimLink {
public:
    explicit SimLink(const LinkConfig& config);

    // Hands a datagram to the link at time now.
    void send(uint32_t now, const char* data, size_t len);
    // Takes the next datagram that has arrived by now (arrival order); false when none.
    bool pop_due(uint32_t now, std::vector<char>& out);
    size_t in_flight() const { return pending_.size(); }
    const LinkStats& stats() const { return stats_; }

private:
    struct Datagram {
        uint32_t arrival;
        uint64_t order;  // tie-break: equal arrival times keep send order
        std::vector<char> bytes;
    };
    struct Later {
        bool operator()(const Datagram& a, const Datagram& b) const {
            int32_t d = static_cast<int32_t>(a.arrival - b.arrival);
            return d != 0 ? d > 0 : a.order > b.order;
        }
    };

    uint32_t draw_delay();

    LinkConfig config_;
    std::mt19937_64 rng_;
    std::priority_queue<Datagram, std::vector<Datagram>, Later> pending_;
    uint64_t next_order_ = 0;
    LinkStats stats_;
};

}  // namespace ostrel::kcp::sim
