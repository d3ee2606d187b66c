// Heartbeat values and the time-out rule the handshake thread applies.
#include "streams_service_app/ss_node.h"

namespace {

uint32_t held_to(int64_t value, uint32_t fallback, uint32_t max) {
    if (value < 1) return fallback;
    return value > static_cast<int64_t>(max) ? max : static_cast<uint32_t>(value);
}

}  // namespace

uint32_t ss_or_default(uint32_t value, uint32_t fallback) { return static_cast<int32_t>(value) < 1 ? fallback : value; }

uint32_t ss_peer_hb_interval(int64_t seconds) {
    return held_to(seconds, SS_DEFAULT_HB_INTERVAL, SS_PEER_HB_INTERVAL_MAX);
}

uint32_t ss_peer_hb_count(int64_t count) { return held_to(count, SS_DEFAULT_HB_COUNT, SS_PEER_HB_COUNT_MAX); }

uint64_t ss_heartbeat_limit_ms(uint32_t interval, uint32_t count) {
    const uint64_t seconds = static_cast<uint64_t>(interval) * count;
    return seconds > UINT64_MAX / 1000u ? UINT64_MAX : seconds * 1000u;
}

bool ss_elapsed(uint64_t now, uint64_t since, uint64_t limit_ms) { return now >= since && now - since >= limit_ms; }
