#pragma once
// Process-wide state of the search library: set up once by drevik_sadp_init
// and kept until the process ends.
#include <atomic>
#include <cstdint>

#include "drevik/drevik_sadp.h"

struct SadpState {
    std::atomic<bool> running{false};
    // This run's stamp; written once before `running` is set.
    uint64_t stamp = 0;
    std::atomic<drevik_sadp_msg_callback> msgCallback{nullptr};
    std::atomic<drevik_activator_callback> activator{nullptr};
    // Start counters per transport value (1 UDP, 4 raw).
    std::atomic<int> startCount[5] = {};
};

SadpState& sadp_state();

// A 64-bit value fixed for this run and unlikely to repeat in another: the
// kernel's random bytes mixed with the monotonic tick.
uint64_t sadp_make_instance_stamp();

// The message handler both transports hand every received message to.
void drevik_sadp_on_message(const drevik_sadp_peer_s* peer, uint8_t* msg, uint32_t len);

// One configuration or activation request: builds, sends and waits up to
// 3000 ms for the device's result.
int _drevik_sadp_send_req_recv_rsp(const drevik_sadp_peer_s* peer, uint32_t command, uint8_t encrypt, uint32_t value,
                                   const uint8_t* payload, uint32_t len);

#define WYVSADP_LOG(level, ...) UTL_LOG((level), "WYVSADP", __VA_ARGS__)
