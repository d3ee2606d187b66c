// KCP control block: reliable, ordered messages over datagrams.
//
// The block owns no socket and no clock: finished datagrams leave through the
// output function, received ones come in through input(), and time is the
// caller's millisecond count given to update(). It has no lock; its owner
// serialises every call on one block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ostrel/kcp/profile.h"
#include "ostrel/kcp/queue.h"
#include "ostrel/kcp/wire.h"

namespace ostrel::kcp {

// One segment; its len data bytes follow the record in the same allocation.
struct Segment {
    QueueNode node;  // first member: the queues hold &node
    uint32_t conv = 0;
    uint32_t cmd = 0;
    uint32_t frg = 0;
    uint32_t wnd = 0;
    uint32_t ts = 0;
    uint32_t sn = 0;
    uint32_t una = 0;
    uint32_t len = 0;
    uint32_t resendts = 0;  // time of the next retransmission
    uint32_t rto = 0;       // this segment's time-out
    uint32_t fastack = 0;   // acknowledgements of later segments seen
    uint32_t xmit = 0;      // transmissions
    uint64_t app_ts = 0;    // caller's time stamp of an extended send; never on the wire

    unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(this + 1); }
    static Segment* of(QueueNode* n) { return reinterpret_cast<Segment*>(n); }
    static const Segment* of(const QueueNode* n) { return reinterpret_cast<const Segment*>(n); }
};

constexpr uint32_t kDefaultMtu = 1400;
constexpr int32_t kRtoNoDelayMin = 30;  // rx_minrto in no-delay mode
constexpr int32_t kRtoMin = 100;        // rx_minrto otherwise
constexpr int32_t kRtoDefault = 200;
constexpr int32_t kRtoMax = 60000;
constexpr uint32_t kProbeInit = 7000;    // first window probe after the remote window closed
constexpr uint32_t kProbeLimit = 120000; // longest wait between probes
constexpr uint32_t kThreshMin = 2;

// Bits of Control::logmask: which events write a log line.
enum LogMask : int {
    kLogOutput = 1,      // a datagram handed to the output
    kLogInput = 2,       // a datagram given to input()
    kLogSend = 4,        // not written by this core
    kLogRecv = 8,        // a message taken by the application
    kLogInData = 16,     // a data segment received
    kLogInAck = 32,      // an acknowledgement received
    kLogInProbe = 64,    // a window probe received
    kLogInWins = 128,    // a window answer received
};

class Control {
public:
    // Hands one datagram (len > 0 bytes at buf) to the owner.
    using OutputFn = int (*)(const char* buf, int len, Control* kcp, void* user);
    using LogFn = void (*)(const char* line, Control* kcp, void* user);
    // Receives each fragment of a message taken by recv_to().
    using DataFn = void (*)(void* context, const char* data, uint32_t len);

    // Fields in the order of the KCP control block.
    uint32_t conv = 0, mtu = 0, mss = 0, state = 0;
    uint32_t snd_una = 0, snd_nxt = 0, rcv_nxt = 0;
    uint32_t ts_recent = 0, ts_lastack = 0, ssthresh = 0;
    int32_t rx_rttval = 0, rx_srtt = 0, rx_rto = 0, rx_minrto = 0;
    uint32_t snd_wnd = 0, rcv_wnd = 0, rmt_wnd = 0, cwnd = 0, probe = 0;
    uint32_t current = 0, interval = 0, ts_flush = 0, xmit = 0;
    uint32_t nrcv_buf = 0, nsnd_buf = 0, nrcv_que = 0, nsnd_que = 0;
    uint32_t nodelay = 0, updated = 0;
    uint32_t ts_probe = 0, probe_wait = 0;
    uint32_t dead_link = 0, incr = 0;
    Queue snd_queue;  // waiting to be sent
    Queue rcv_queue;  // in order, ready for the application
    Queue snd_buf;    // sent, not yet acknowledged
    Queue rcv_buf;    // received out of order
    uint32_t* acklist = nullptr;  // pairs (sn, ts)
    uint32_t ackcount = 0;        // pairs held
    uint32_t ackblock = 0;        // pairs allocated
    void* user = nullptr;
    char* buffer = nullptr;  // output assembly buffer
    int fastresend = 0;
    int fastlimit = 0;
    int nocwnd = 0;
    int stream = 0;  // kept for the layout; always 0: every send is one message
    int logmask = 0;  // LogMask bits
    OutputFn output = nullptr;
    LogFn writelog = nullptr;

    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control() { clear(); }

    // A block allocated from the profile's allocator; null when memory is short.
    static Control* create(uint32_t conv, void* user, const Profile& profile);
    // Frees everything create() and later calls took, the block included.
    static void destroy(Control* kcp);

    // For blocks embedded in a larger object: sets the values at creation and
    // takes the output buffer. False when memory is short.
    bool init(uint32_t conv, void* user, const Profile& profile);
    // Frees the four queues, the acknowledgement list and the output buffer.
    void clear();

    const Profile& profile() const { return profile_; }

    // One message of len bytes: 0, -1 (negative length), -2 (too many
    // fragments for the profile, or no memory; nothing is queued then).
    int send(const char* buf, int len);

    // Extended send: gathers total bytes from count buffers (entries without a
    // pointer or with length 0 give nothing) and ends a message at every
    // multiple of block bytes and at the end. 0, -1 (negative total), -2 (no
    // memory; nothing is queued).
    int send_gather(const char* const* bufs, const uint32_t* lens, int count, int total,
                    uint64_t app_ts, int block);

    // Copies the next message into buf: its length, -1 (nothing), -2
    // (incomplete), -3 (|len| too small). A negative len peeks.
    int recv(char* buf, int len);
    // Size of the next complete message, or -1.
    int peeksize() const;
    // Hands the fragments of the next message to fn and frees them: the bytes
    // handed over, -1 (nothing), -2 (incomplete). Without fn the message is dropped.
    int recv_to(void* context, DataFn fn);

    // One received datagram: 0, -1 (no data, under 24 bytes or foreign conv),
    // -2 (a len past the end), -3 (unknown cmd). Segments before a bad one
    // keep their effect.
    int input(const char* data, long size);
    // Files a received data segment into the receive buffer (takes ownership).
    void parse_data(Segment* seg);

    // Clock: flushes when ts_flush is due.
    void update(uint32_t now);
    // Time at which update() is next needed.
    uint32_t check(uint32_t now) const;
    // Sends due acknowledgements, probes and data segments.
    void flush();

    int setmtu(int new_mtu);  // 0, -1 (below 50), -2 (no memory)
    int set_interval(int ms);
    int set_nodelay(int nodelay_mode, int interval_ms, int resend, int nc);
    int wndsize(int sndwnd, int rcvwnd);
    int waitsnd() const { return static_cast<int>(nsnd_buf + nsnd_que); }

    // True when a sent, unacknowledged segment carries an application time
    // stamp below threshold.
    bool has_segment_older_than(uint64_t threshold) const;

    static uint32_t getconv(const void* datagram) {
        return get_u32le(static_cast<const unsigned char*>(datagram));
    }

    bool canlog(int mask) const { return (logmask & mask) != 0 && writelog != nullptr; }
    void log(int mask, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    Segment* new_segment(uint32_t size);
    void free_segment(Segment* seg);

private:
    void* mem_alloc(size_t n);
    void mem_free(void* p);
    void free_queue(Queue& q, uint32_t* count);
    void update_ack(int32_t rtt);
    void shrink_buf();
    void parse_ack(uint32_t sn);
    void parse_una(uint32_t una);
    void parse_fastack(uint32_t sn);
    void ack_push(uint32_t sn, uint32_t ts);
    void move_ready_segments();
    uint32_t wnd_unused() const;
    int emit(const char* buf, int len);
    uint32_t backoff_step(const Segment& seg) const;
    int enqueue(const char* const* bufs, const uint32_t* lens, int count, uint32_t total,
                uint64_t app_ts, uint32_t block);

    Profile profile_;
    uint32_t buffer_size_ = 0;
};

}  // namespace ostrel::kcp
