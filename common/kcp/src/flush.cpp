// Clock and output: acknowledgements, window probes, (re)transmissions and
// the congestion window.
#include <algorithm>
#include <cstring>

#include "ostrel/kcp/control.h"

namespace ostrel::kcp {

namespace {

struct Assembler {
    char* base;
    char* ptr;
    uint32_t mtu;

    int used() const { return static_cast<int>(ptr - base); }
    // Room for need more bytes in the current datagram?
    bool fits(uint32_t need) const { return static_cast<uint64_t>(used()) + need <= mtu; }
};

}  // namespace

int Control::emit(const char* buf, int len) {
    if (len <= 0 || output == nullptr) return 0;
    log(kLogOutput, "[RO] %ld bytes", static_cast<long>(len));
    return output(buf, len, this, user);
}

uint32_t Control::wnd_unused() const { return nrcv_que < rcv_wnd ? rcv_wnd - nrcv_que : 0; }

uint32_t Control::backoff_step(const Segment& seg) const {
    const auto rto = static_cast<uint32_t>(rx_rto);
    if (profile_.backoff == Backoff::Linear) return nodelay == 0 ? rto : rto / 2;
    if (nodelay == 0) return std::max(seg.rto, rto);
    if (nodelay == 1) return seg.rto / 2;
    return rto / 2;
}

void Control::update(uint32_t now) {
    current = now;
    if (updated == 0) {
        updated = 1;
        ts_flush = current;
    }
    int32_t slap = timediff(current, ts_flush);
    if (slap >= 10000 || slap < -10000) {
        ts_flush = current;
        slap = 0;
    }
    if (slap >= 0) {
        ts_flush += interval;
        if (timediff(current, ts_flush) >= 0) ts_flush = current + interval;
        flush();
    }
}

uint32_t Control::check(uint32_t now) const {
    if (updated == 0) return now;
    uint32_t next_flush = ts_flush;
    if (timediff(now, next_flush) >= 10000 || timediff(now, next_flush) < -10000) next_flush = now;
    if (timediff(now, next_flush) >= 0) return now;
    int32_t tm_flush = timediff(next_flush, now);
    int32_t tm_packet = INT32_MAX;
    for (const QueueNode* n = snd_buf.first(); n != snd_buf.end(); n = n->next) {
        int32_t diff = timediff(Segment::of(n)->resendts, now);
        if (diff <= 0) return now;
        tm_packet = std::min(tm_packet, diff);
    }
    uint32_t minimal = static_cast<uint32_t>(std::min(tm_packet, tm_flush));
    if (minimal >= interval) minimal = interval;
    return now + minimal;
}

void Control::flush() {
    if (updated == 0 || buffer == nullptr) return;
    Assembler out{buffer, buffer, mtu};
    // Starts a new datagram when need more bytes would pass the mtu.
    auto reserve = [&](uint32_t need) {
        if (!out.fits(need)) {
            emit(out.base, out.used());
            out.ptr = out.base;
        }
    };
    auto put_header = [&](const SegmentHeader& h) {
        reserve(kOverhead);
        auto* p = encode_header(reinterpret_cast<unsigned char*>(out.ptr), h);
        out.ptr = reinterpret_cast<char*>(p);
    };

    SegmentHeader ctl;
    ctl.conv = conv;
    ctl.cmd = kCmdAck;
    ctl.wnd = static_cast<uint16_t>(wnd_unused());
    ctl.una = rcv_nxt;

    for (uint32_t i = 0; i < ackcount; ++i) {
        ctl.sn = acklist[i * 2];
        ctl.ts = acklist[i * 2 + 1];
        put_header(ctl);
    }
    ackcount = 0;

    if (rmt_wnd == 0) {
        if (probe_wait == 0) {
            probe_wait = kProbeInit;
            ts_probe = current + probe_wait;
        } else if (timediff(current, ts_probe) >= 0) {
            if (probe_wait < kProbeInit) probe_wait = kProbeInit;
            probe_wait += probe_wait / 2;
            if (probe_wait > kProbeLimit) probe_wait = kProbeLimit;
            ts_probe = current + probe_wait;
            probe |= kAskSend;
        }
    } else {
        ts_probe = 0;
        probe_wait = 0;
    }

    ctl.sn = 0;
    ctl.ts = 0;
    if (probe & kAskSend) {
        ctl.cmd = kCmdWask;
        put_header(ctl);
    }
    if (probe & kAskTell) {
        ctl.cmd = kCmdWins;
        put_header(ctl);
    }
    probe = 0;

    uint32_t window = std::min(snd_wnd, rmt_wnd);
    if (nocwnd == 0) window = std::min(cwnd, window);

    while (timediff(snd_nxt, snd_una + window) < 0 && !snd_queue.empty()) {
        Segment* seg = Segment::of(snd_queue.first());
        Queue::unlink(&seg->node);
        snd_buf.push_back(&seg->node);
        --nsnd_que;
        ++nsnd_buf;
        seg->conv = conv;
        seg->cmd = kCmdPush;
        seg->wnd = ctl.wnd;
        seg->ts = current;
        seg->sn = snd_nxt++;
        seg->una = rcv_nxt;
        seg->resendts = current;
        seg->rto = static_cast<uint32_t>(rx_rto);
        seg->fastack = 0;
        seg->xmit = 0;
    }

    const uint32_t resent = fastresend > 0 ? static_cast<uint32_t>(fastresend) : UINT32_MAX;
    const uint32_t rtomin = nodelay == 0 ? static_cast<uint32_t>(rx_rto) >> 3 : 0;
    bool lost = false;
    bool change = false;

    for (QueueNode* n = snd_buf.first(); n != snd_buf.end(); n = n->next) {
        Segment* seg = Segment::of(n);
        bool needsend = false;
        if (seg->xmit == 0) {
            needsend = true;
            seg->xmit = 1;
            seg->rto = static_cast<uint32_t>(rx_rto);
            seg->resendts = current + seg->rto + rtomin;
        } else if (timediff(current, seg->resendts) >= 0) {
            needsend = true;
            ++seg->xmit;
            ++xmit;
            seg->rto += backoff_step(*seg);
            seg->resendts = current + seg->rto;
            lost = true;
        } else if (seg->fastack >= resent &&
                   (fastlimit <= 0 || seg->xmit <= static_cast<uint32_t>(fastlimit))) {
            needsend = true;
            ++seg->xmit;
            seg->fastack = 0;
            seg->resendts = current + seg->rto;
            change = true;
        }
        if (!needsend) continue;
        seg->ts = current;
        seg->wnd = ctl.wnd;
        seg->una = rcv_nxt;
        SegmentHeader h;
        h.conv = seg->conv;
        h.cmd = static_cast<uint8_t>(seg->cmd);
        h.frg = static_cast<uint8_t>(seg->frg);
        h.wnd = static_cast<uint16_t>(seg->wnd);
        h.ts = seg->ts;
        h.sn = seg->sn;
        h.una = seg->una;
        h.len = seg->len;
        reserve(kOverhead + h.len);
        auto* p = encode_header(reinterpret_cast<unsigned char*>(out.ptr), h);
        if (h.len > 0) std::memcpy(p, seg->data(), h.len);
        out.ptr = reinterpret_cast<char*>(p + h.len);
        if (seg->xmit >= dead_link) state = profile_.dead_state;
    }

    emit(out.base, out.used());

    if (change) {
        const uint32_t inflight = snd_nxt - snd_una;
        ssthresh = std::max(inflight / 2, kThreshMin);
        cwnd = ssthresh + resent;
        incr = cwnd * mss;
    }
    if (lost) {
        ssthresh = std::max(window / 2, kThreshMin);
        cwnd = 1;
        incr = mss;
    }
    if (cwnd < 1) {
        cwnd = 1;
        incr = mss;
    }
}

}  // namespace ostrel::kcp
