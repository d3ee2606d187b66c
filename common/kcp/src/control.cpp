// Creation, settings, sending and receiving of a control block.
#include "ostrel/kcp/control.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ostrel::kcp {

namespace {

// Allocators may hand out memory aligned to 4 bytes only (the Drevik pool
// does), while segments and blocks hold 64-bit fields and pointers. Every
// allocation therefore takes 8 bytes more and is shifted to an 8-byte
// boundary; the byte in front of it records the shift.
constexpr size_t kPad = 8;

void* aligned_take(const Allocator& a, size_t n) {
    auto* raw = static_cast<unsigned char*>(a.allocate(n + kPad));
    if (raw == nullptr) return nullptr;
    uintptr_t addr = (reinterpret_cast<uintptr_t>(raw) + kPad) & ~static_cast<uintptr_t>(kPad - 1);
    auto* p = reinterpret_cast<unsigned char*>(addr);
    p[-1] = static_cast<unsigned char>(p - raw);
    return p;
}

void aligned_give(const Allocator& a, void* p) {
    if (p == nullptr) return;
    auto* q = static_cast<unsigned char*>(p);
    a.release(q - q[-1]);
}

void* heap_take(size_t n) { return std::malloc(n); }
void heap_give(void* p) { std::free(p); }

// Walks the caller's buffers as one byte sequence, fragment after fragment.
struct GatherCursor {
    const char* const* bufs;
    const uint32_t* lens;
    int count;
    int entry = 0;
    uint32_t offset = 0;

    void fill(unsigned char* dst, uint32_t size) {
        while (size > 0 && entry < count) {
            const char* src = bufs != nullptr ? bufs[entry] : nullptr;
            uint32_t len = lens != nullptr ? lens[entry] : 0;
            if (src == nullptr || offset >= len) {
                ++entry;
                offset = 0;
                continue;
            }
            uint32_t take = std::min(size, len - offset);
            std::memcpy(dst, src + offset, take);
            dst += take;
            size -= take;
            offset += take;
        }
        // Buffers holding fewer bytes than the total: the rest is zeros rather
        // than whatever the allocator left there.
        if (size > 0) std::memset(dst, 0, size);
    }
};

}  // namespace

Allocator heap_allocator() {
    Allocator a;
    a.allocate = heap_take;
    a.release = heap_give;
    return a;
}

void* Control::mem_alloc(size_t n) { return aligned_take(profile_.allocator, n); }
void Control::mem_free(void* p) { aligned_give(profile_.allocator, p); }

Control* Control::create(uint32_t conv, void* user, const Profile& profile) {
    void* mem = aligned_take(profile.allocator, sizeof(Control));
    if (mem == nullptr) return nullptr;
    auto* kcp = new (mem) Control();
    if (!kcp->init(conv, user, profile)) {
        kcp->~Control();
        aligned_give(profile.allocator, mem);
        return nullptr;
    }
    return kcp;
}

void Control::destroy(Control* kcp) {
    if (kcp == nullptr) return;
    Allocator a = kcp->profile_.allocator;
    kcp->~Control();
    aligned_give(a, kcp);
}

bool Control::init(uint32_t conv_id, void* user_ptr, const Profile& profile) {
    clear();
    profile_ = profile;
    if (profile_.allocator.allocate == nullptr || profile_.allocator.release == nullptr)
        profile_.allocator = heap_allocator();
    conv = conv_id;
    user = user_ptr;
    mtu = kDefaultMtu;
    mss = mtu - kOverhead;
    state = 0;
    snd_una = snd_nxt = rcv_nxt = 0;
    ts_recent = ts_lastack = 0;
    ssthresh = kThreshMin;
    rx_rttval = rx_srtt = 0;
    rx_rto = kRtoDefault;
    rx_minrto = kRtoMin;
    snd_wnd = profile_.snd_wnd;
    rcv_wnd = profile_.rcv_wnd;
    rmt_wnd = profile_.rmt_wnd;
    cwnd = probe = 0;
    current = 0;
    interval = 100;
    ts_flush = 100;
    xmit = 0;
    nrcv_buf = nsnd_buf = nrcv_que = nsnd_que = 0;
    nodelay = updated = 0;
    ts_probe = probe_wait = 0;
    dead_link = profile_.dead_link;
    incr = 0;
    ackcount = ackblock = 0;
    fastresend = 0;
    fastlimit = profile_.fastlimit;
    nocwnd = stream = logmask = 0;
    output = nullptr;
    writelog = nullptr;
    buffer_size_ = (mtu + kOverhead) * 3;
    buffer = static_cast<char*>(mem_alloc(buffer_size_));
    if (buffer == nullptr) {
        buffer_size_ = 0;
        return false;
    }
    return true;
}

void Control::free_queue(Queue& q, uint32_t* count) {
    while (!q.empty()) {
        QueueNode* n = q.first();
        Queue::unlink(n);
        free_segment(Segment::of(n));
    }
    *count = 0;
}

void Control::clear() {
    if (profile_.allocator.release == nullptr) return;  // never initialised
    free_queue(snd_buf, &nsnd_buf);
    free_queue(rcv_buf, &nrcv_buf);
    free_queue(snd_queue, &nsnd_que);
    free_queue(rcv_queue, &nrcv_que);
    mem_free(buffer);
    buffer = nullptr;
    buffer_size_ = 0;
    mem_free(acklist);
    acklist = nullptr;
    ackcount = ackblock = 0;
}

Segment* Control::new_segment(uint32_t size) {
    void* mem = mem_alloc(sizeof(Segment) + size);
    if (mem == nullptr) return nullptr;
    return new (mem) Segment();
}

void Control::free_segment(Segment* seg) { mem_free(seg); }

void Control::log(int mask, const char* fmt, ...) {
    if (!canlog(mask)) return;
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    writelog(line, this, user);
}

// ---- settings

int Control::setmtu(int new_mtu) {
    if (new_mtu < 50 || new_mtu < static_cast<int>(kOverhead)) return -1;
    uint32_t m = static_cast<uint32_t>(new_mtu);
    // A smaller mtu must still leave room for segments cut to the old mss.
    uint32_t largest = 0;
    for (const Queue* q : {&snd_queue, &snd_buf})
        for (const QueueNode* n = q->first(); n != q->end(); n = n->next)
            largest = std::max(largest, Segment::of(n)->len);
    uint32_t size = std::max((m + kOverhead) * 3, m + kOverhead + largest);
    char* fresh = static_cast<char*>(mem_alloc(size));
    if (fresh == nullptr) return -2;
    mtu = m;
    mss = m - kOverhead;
    mem_free(buffer);
    buffer = fresh;
    buffer_size_ = size;
    return 0;
}

int Control::set_interval(int ms) {
    interval = static_cast<uint32_t>(std::clamp(ms, 10, 5000));
    return 0;
}

int Control::set_nodelay(int nodelay_mode, int interval_ms, int resend, int nc) {
    if (nodelay_mode >= 0) {
        nodelay = static_cast<uint32_t>(nodelay_mode);
        rx_minrto = nodelay != 0 ? kRtoNoDelayMin : kRtoMin;
    }
    if (interval_ms >= 0) set_interval(interval_ms);
    if (resend >= 0) fastresend = resend;
    if (nc >= 0) nocwnd = nc;
    return 0;
}

int Control::wndsize(int sndwnd, int rcvwnd) {
    if (profile_.window_rule == WindowRule::SetBoth) {
        snd_wnd = static_cast<uint32_t>(sndwnd);
        rcv_wnd = static_cast<uint32_t>(rcvwnd);
        return 0;
    }
    if (sndwnd > 0) snd_wnd = static_cast<uint32_t>(sndwnd);
    if (rcvwnd > 0) rcv_wnd = std::max(static_cast<uint32_t>(rcvwnd), profile_.min_rcv_wnd);
    return 0;
}

// ---- sending

int Control::send(const char* buf, int len) {
    if (len < 0) return -1;
    uint64_t count = len <= static_cast<int>(mss) ? 1 : (static_cast<uint64_t>(len) + mss - 1) / mss;
    if (count > profile_.max_fragments) return -2;
    const char* bufs[1] = {buf};
    const uint32_t lens[1] = {static_cast<uint32_t>(len)};
    return enqueue(bufs, lens, 1, static_cast<uint32_t>(len), 0, 0);
}

int Control::send_gather(const char* const* bufs, const uint32_t* lens, int count, int total,
                         uint64_t app_ts, int block) {
    if (total < 0) return -1;
    return enqueue(bufs, lens, count, static_cast<uint32_t>(total), app_ts,
                   block > 0 ? static_cast<uint32_t>(block) : 0);
}

// Cuts total bytes into segments of at most mss. With block > 0 a message
// ends at every multiple of block bytes (on the fragment that reaches or
// crosses it) and at the end; frg counts the fragments left in the message.
// All segments are made first, so a failed allocation queues nothing.
int Control::enqueue(const char* const* bufs, const uint32_t* lens, int count, uint32_t total,
                     uint64_t app_ts, uint32_t block) {
    const uint64_t seg_max = mss;
    const uint64_t n = total == 0 ? 1 : (total + seg_max - 1) / seg_max;
    const uint64_t marks_end = block > 0 ? (static_cast<uint64_t>(total) / block) * block : 0;
    GatherCursor cursor{bufs, lens, count};
    Queue staged;
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t start = i * seg_max;
        const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(seg_max, total - start));
        Segment* seg = new_segment(size);
        if (seg == nullptr) {
            uint32_t dropped = 0;
            free_queue(staged, &dropped);
            return -2;
        }
        cursor.fill(seg->data(), size);
        const uint64_t run_end = start < marks_end ? (start / block + 1) * block : total;
        const uint64_t rest = run_end - start;
        seg->frg = rest == 0 ? 0 : static_cast<uint32_t>((rest + seg_max - 1) / seg_max - 1);
        seg->len = size;
        seg->app_ts = app_ts;
        staged.push_back(&seg->node);
    }
    snd_queue.splice_back(staged);
    nsnd_que += static_cast<uint32_t>(n);
    return 0;
}

bool Control::has_segment_older_than(uint64_t threshold) const {
    for (const QueueNode* n = snd_buf.first(); n != snd_buf.end(); n = n->next)
        if (Segment::of(n)->app_ts < threshold) return true;
    return false;
}

// ---- receiving

int Control::peeksize() const {
    if (rcv_queue.empty()) return -1;
    const Segment* first = Segment::of(rcv_queue.first());
    if (first->frg == 0) return static_cast<int>(first->len);
    if (nrcv_que < first->frg + 1) return -1;
    int64_t length = 0;
    for (const QueueNode* n = rcv_queue.first(); n != rcv_queue.end(); n = n->next) {
        const Segment* seg = Segment::of(n);
        length += seg->len;
        if (seg->frg == 0) break;
    }
    return static_cast<int>(std::min<int64_t>(length, INT32_MAX));
}

void Control::move_ready_segments() {
    while (!rcv_buf.empty()) {
        Segment* seg = Segment::of(rcv_buf.first());
        if (seg->sn != rcv_nxt || nrcv_que >= rcv_wnd) break;
        Queue::unlink(&seg->node);
        rcv_queue.push_back(&seg->node);
        --nrcv_buf;
        ++nrcv_que;
        ++rcv_nxt;
    }
}

int Control::recv(char* buf, int len) {
    const bool peek = len < 0;
    if (rcv_queue.empty()) return -1;
    const int64_t room = len < 0 ? -static_cast<int64_t>(len) : len;
    const int size = peeksize();
    if (size < 0) return -2;
    if (size > room) return -3;
    const bool recover = nrcv_que >= rcv_wnd;
    int64_t total = 0;
    for (QueueNode* n = rcv_queue.first(); n != rcv_queue.end();) {
        Segment* seg = Segment::of(n);
        n = n->next;
        if (buf != nullptr && seg->len > 0) {
            std::memcpy(buf, seg->data(), seg->len);
            buf += seg->len;
        }
        total += seg->len;
        const uint32_t frg = seg->frg;
        log(kLogRecv, "recv sn=%lu", static_cast<unsigned long>(seg->sn));
        if (!peek) {
            Queue::unlink(&seg->node);
            free_segment(seg);
            --nrcv_que;
        }
        if (frg == 0) break;
    }
    move_ready_segments();
    if (nrcv_que < rcv_wnd && recover) probe |= kAskTell;
    return static_cast<int>(total);
}

int Control::recv_to(void* context, DataFn fn) {
    if (rcv_queue.empty()) return -1;
    const Segment* first = Segment::of(rcv_queue.first());
    if (first->frg != 0 && nrcv_que < first->frg + 1) return -2;
    const bool recover = nrcv_que >= rcv_wnd;
    int64_t total = 0;
    for (QueueNode* n = rcv_queue.first(); n != rcv_queue.end();) {
        Segment* seg = Segment::of(n);
        n = n->next;
        if (fn != nullptr) fn(context, reinterpret_cast<const char*>(seg->data()), seg->len);
        total += seg->len;
        const uint32_t frg = seg->frg;
        Queue::unlink(&seg->node);
        free_segment(seg);
        --nrcv_que;
        if (frg == 0) break;
    }
    move_ready_segments();
    if (nrcv_que < rcv_wnd && recover) probe |= kAskTell;
    return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}

}  // namespace ostrel::kcp
