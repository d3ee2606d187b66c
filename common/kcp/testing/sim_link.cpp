/*
 * Plays one direction of a lossy link: send() rolls for loss and duplication and queues up to two
 * copies, each with its own arrival time, and pop_due() hands them back once the caller's clock
 * reaches those times.
 */
#include "sim_link.h"

namespace ostrel::kcp::sim {

SimLink::SimLink(const LinkConfig& config) : config_(config), rng_(config.seed) {}

uint32_t SimLink::draw_delay() {
    if (config_.delay_max <= config_.delay_min) return config_.delay_min;
    std::uniform_int_distribution<uint32_t> d(config_.delay_min, config_.delay_max);
    return d(rng_);
}

void SimLink::send(uint32_t now, const char* data, size_t len) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    ++stats_.sent;
    stats_.bytes_sent += len;
    if (chance(rng_) < config_.loss) {
        ++stats_.lost;
        return;
    }
    int copies = chance(rng_) < config_.duplicate ? 2 : 1;
    if (copies == 2) ++stats_.duplicated;
    for (int i = 0; i < copies; ++i)
        pending_.push(Datagram{now + draw_delay(), next_order_++, std::vector<char>(data, data + len)});
}

bool SimLink::pop_due(uint32_t now, std::vector<char>& out) {
    if (pending_.empty()) return false;
    // The signed difference stays right when the 32-bit clock wraps: now 5 against arrival
    // 0xFFFFFFFB gives 10, so the datagram is due.
    if (static_cast<int32_t>(now - pending_.top().arrival) < 0) return false;
    out = pending_.top().bytes;
    pending_.pop();
    ++stats_.delivered;
    return true;
}

}  // namespace ostrel::kcp::sim
