// KcpStream: the KCP mode of a UDP client connection. It owns the control
// block (with its lock), sends its segments as datagrams of the transport
// connection, and keeps the reassembled stream in a 1 MiB ring between the
// connection's receive loop (the only writer) and its stream reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "baselib/common/channel.h"
#include "baselib/common/io.h"
#include "baselib/ringbuffer/ringbuffer.h"
#include "qerpc/ikcp/ikcp.h"
#include "qerpc/qeudp/client.h"

namespace pellwin::qerpc {

// The KCP setting of a P2P connection; MinRto is carried, not applied (the
// minimum retransmission time-out follows Nodelay).
struct KcpSetting {
    int32_t Nodelay = 1;
    int32_t Interval = 10;
    int32_t Resend = 2;
    int32_t Nc = 1;
    int32_t Sndwnd = 1024;
    int32_t Rcvwnd = 1024;
    int32_t Mtu = 1300;
    int32_t MinRto = 0;
};

constexpr size_t kRudpRingSize = 1 << 20;
constexpr std::chrono::seconds kKcpReadTimeout{10};

// Milliseconds of the steady clock: the KCP clock, which a step of the
// wall clock must not move. KCP is given its low 32 bits.
uint64_t iclock();

class KcpStream : public Reader {
public:
    // A control block for the conversation, writing to `transport`, and a
    // message buffer of msgBufSize bytes (more when a message needs it).
    KcpStream(uint32_t conv, qeudp::ClientConnPtr transport, int msgBufSize);
    ~KcpStream() override;
    KcpStream(const KcpStream&) = delete;
    KcpStream& operator=(const KcpStream&) = delete;

    // False when the control block could not be made.
    bool ok() const { return kcp_ != nullptr; }
    ikcp::Ikcpcb* Block() const { return kcp_; }

    // KCPSet's steps on the control block.
    void Set(const KcpSetting& s);
    // One message: the full length, or 0 bytes when KCP refuses it.
    Result<size_t> Write(const uint8_t* buf, size_t n);
    // Stream bytes: what the ring holds, else after a receive signal (maybe
    // none), "ctx.Done()" once the transport closes, "read timeout 10".
    Result<size_t> Read(uint8_t* buf, size_t n) override;
    // One datagram for KCP; a refused one changes nothing.
    void Input(const uint8_t* data, size_t n);
    void Update(uint32_t now);

    size_t Buffered() const { return ring_.Len(); }
    // True while a received message waits for room in the ring.
    bool HeldBack() const { return heldBack_.load(); }

private:
    int32_t udp_output(const uint8_t* buf, int len);
    void drain();

    const qeudp::ClientConnPtr transport_;
    ikcp::Ikcpcb* kcp_ = nullptr;
    RingBuffer ring_{kRudpRingSize};
    Channel<size_t> recvSignal_{256};
    std::mutex drainMu_;
    std::vector<uint8_t> msgBuf_;
    int staged_ = -1;  // length of the message held in msgBuf_, -1: none
    std::atomic<bool> heldBack_{false};
};

}  // namespace pellwin::qerpc
