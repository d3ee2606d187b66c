// Module ikcp of qerpc: the KCP reliability layer under a UDP client
// connection in KCP mode. A thin face over the shared core: the agent's
// settings (windows 32/32/32, linear back-off, no fast-resend limit, 255
// fragments, dead-link threshold 10 without effect), heap memory, and one
// mutex per control block around send, recv, input and update.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "ostrel/kcp/control.h"

namespace pellwin::ikcp {

using IKCPCB = ostrel::kcp::Control;
struct Ikcpcb;

// Output hook: hands the first size bytes of buf to the transport as one
// datagram. Called only with size > 0 and always with the block's lock held,
// so it must not call back into the block. Its result is not used.
using OutputFunc = std::function<int32_t(const uint8_t* buf, int size, Ikcpcb* kcp, void* user)>;

struct Ikcpcb : IKCPCB {
    std::mutex lock;
    OutputFunc Output;  // set by the caller before the first update
};

// Control block with the agent's values; null when memory is short.
Ikcpcb* Ikcp_create(uint32_t conv, void* user);
void Ikcp_release(Ikcpcb* kcp);

// One message: 0, -1 (negative length), -2 (more than 255 fragments).
int Ikcp_send(Ikcpcb* kcp, const uint8_t* buffer, int len);
// Next message into buffer: its length, -1 (none), -2 (incomplete), -3
// (|len| too small; the message stays). A negative len peeks.
int Ikcp_recv(Ikcpcb* kcp, uint8_t* buffer, int len);
// Length of the next complete message or -1. Takes no lock.
int Ikcp_peeksize(const Ikcpcb* kcp);
// One datagram: 0, -1 (no data, under 24 bytes, other conv), -2 (a len past
// the end), -3 (unknown cmd).
int Ikcp_input(Ikcpcb* kcp, const uint8_t* data, long size);
// Clock in ms (wrapping u32); flushes when due.
void Ikcp_update(Ikcpcb* kcp, uint32_t current);
// Flush without the lock: for use from inside the locked operations only.
void Ikcp_flush(Ikcpcb* kcp);
// One message queued and, when the block runs in no-delay mode, sent at
// once (the clock at `current`) instead of on the next update: 0, or the
// send's negative result.
int Ikcp_sendNow(Ikcpcb* kcp, const uint8_t* buffer, int len, uint32_t current);

int Ikcp_wndsize(Ikcpcb* kcp, int sndwnd, int rcvwnd);  // sets both; -1 without a block
int Ikcp_nodelay(Ikcpcb* kcp, int nodelay, int interval, int resend, int nc);
int Ikcp_setmtu(Ikcpcb* kcp, int mtu);  // 0, -1 (below 50), -2 (no memory)

}  // namespace pellwin::ikcp
