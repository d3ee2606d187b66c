// Received datagrams: acknowledgements, data, window probes.
#include <algorithm>
#include <cstring>

#include "ostrel/kcp/control.h"

namespace ostrel::kcp {

void Control::update_ack(int32_t rtt) {
    // 64-bit arithmetic: a peer may echo any time stamp, so rtt can be huge.
    int64_t srtt = rx_srtt;
    int64_t rttval = rx_rttval;
    if (rx_srtt == 0) {
        srtt = rtt;
        rttval = rtt / 2;
    } else {
        int64_t delta = static_cast<int64_t>(rtt) - srtt;
        if (delta < 0) delta = -delta;
        rttval = (3 * rttval + delta) / 4;
        srtt = (7 * srtt + rtt) / 8;
        if (srtt < 1) srtt = 1;
    }
    rx_srtt = static_cast<int32_t>(srtt);
    rx_rttval = static_cast<int32_t>(rttval);
    int64_t rto = srtt + std::max<int64_t>(interval, 4 * rttval);
    rx_rto = static_cast<int32_t>(std::clamp<int64_t>(rto, rx_minrto, kRtoMax));
}

void Control::shrink_buf() {
    snd_una = snd_buf.empty() ? snd_nxt : Segment::of(snd_buf.first())->sn;
}

void Control::parse_ack(uint32_t sn) {
    if (timediff(sn, snd_una) < 0 || timediff(sn, snd_nxt) >= 0) return;
    for (QueueNode* n = snd_buf.first(); n != snd_buf.end(); n = n->next) {
        Segment* seg = Segment::of(n);
        if (sn == seg->sn) {
            Queue::unlink(n);
            free_segment(seg);
            --nsnd_buf;
            break;
        }
        if (timediff(sn, seg->sn) < 0) break;
    }
}

void Control::parse_una(uint32_t una) {
    while (!snd_buf.empty()) {
        Segment* seg = Segment::of(snd_buf.first());
        if (timediff(una, seg->sn) <= 0) break;
        Queue::unlink(&seg->node);
        free_segment(seg);
        --nsnd_buf;
    }
}

void Control::parse_fastack(uint32_t sn) {
    if (timediff(sn, snd_una) < 0 || timediff(sn, snd_nxt) >= 0) return;
    for (QueueNode* n = snd_buf.first(); n != snd_buf.end(); n = n->next) {
        Segment* seg = Segment::of(n);
        if (timediff(sn, seg->sn) < 0) break;
        if (sn != seg->sn) ++seg->fastack;
    }
}

void Control::ack_push(uint32_t sn, uint32_t ts) {
    if (ackcount + 1 > ackblock) {
        uint32_t block = ackblock == 0 ? 8 : ackblock;
        while (block < ackcount + 1) block *= 2;
        auto* grown = static_cast<uint32_t*>(mem_alloc(sizeof(uint32_t) * 2 * block));
        // Out of memory: this acknowledgement is dropped; the peer sends the
        // segment again and we acknowledge it then.
        if (grown == nullptr) return;
        if (acklist != nullptr) {
            std::memcpy(grown, acklist, sizeof(uint32_t) * 2 * ackcount);
            mem_free(acklist);
        }
        acklist = grown;
        ackblock = block;
    }
    acklist[ackcount * 2] = sn;
    acklist[ackcount * 2 + 1] = ts;
    ++ackcount;
}

void Control::parse_data(Segment* fresh) {
    const uint32_t sn = fresh->sn;
    if (timediff(sn, rcv_nxt + rcv_wnd) >= 0 || timediff(sn, rcv_nxt) < 0) {
        free_segment(fresh);
        return;
    }
    // Find the place from the back: arrivals are mostly in order.
    QueueNode* n = rcv_buf.last();
    bool repeat = false;
    for (; n != rcv_buf.end(); n = n->prev) {
        const Segment* seg = Segment::of(n);
        if (seg->sn == sn) {
            repeat = true;
            break;
        }
        if (timediff(sn, seg->sn) > 0) break;
    }
    if (repeat) {
        free_segment(fresh);
    } else {
        Queue::insert_after(n, &fresh->node);
        ++nrcv_buf;
    }
    move_ready_segments();
}

int Control::input(const char* data, long size) {
    const uint32_t prev_una = snd_una;
    uint32_t maxack = 0;
    bool acked = false;
    if (data == nullptr || size < static_cast<long>(kOverhead)) return -1;
    log(kLogInput, "[RI] %d bytes", static_cast<int>(size));
    auto p = reinterpret_cast<const unsigned char*>(data);
    while (size >= static_cast<long>(kOverhead)) {
        SegmentHeader h;
        p = decode_header(p, h);
        size -= kOverhead;
        if (h.conv != conv) return -1;
        if (static_cast<int32_t>(h.len) < 0 || size < static_cast<long>(h.len)) return -2;
        if (h.cmd != kCmdPush && h.cmd != kCmdAck && h.cmd != kCmdWask && h.cmd != kCmdWins)
            return -3;
        rmt_wnd = h.wnd;
        parse_una(h.una);
        shrink_buf();
        if (h.cmd == kCmdAck) {
            if (timediff(current, h.ts) >= 0) update_ack(timediff(current, h.ts));
            parse_ack(h.sn);
            shrink_buf();
            if (!acked || timediff(h.sn, maxack) > 0) maxack = h.sn;
            acked = true;
            log(kLogInAck, "input ack: sn=%lu rtt=%ld rto=%ld", static_cast<unsigned long>(h.sn),
                static_cast<long>(timediff(current, h.ts)), static_cast<long>(rx_rto));
        } else if (h.cmd == kCmdPush) {
            log(kLogInData, "input psh: sn=%lu ts=%lu", static_cast<unsigned long>(h.sn),
                static_cast<unsigned long>(h.ts));
            if (timediff(h.sn, rcv_nxt + rcv_wnd) < 0) {
                ack_push(h.sn, h.ts);
                if (timediff(h.sn, rcv_nxt) >= 0) {
                    Segment* seg = new_segment(h.len);
                    // No memory: the segment is lost; its sender resends it.
                    if (seg != nullptr) {
                        seg->conv = h.conv;
                        seg->cmd = h.cmd;
                        seg->frg = h.frg;
                        seg->wnd = h.wnd;
                        seg->ts = h.ts;
                        seg->sn = h.sn;
                        seg->una = h.una;
                        seg->len = h.len;
                        if (h.len > 0) std::memcpy(seg->data(), p, h.len);
                        parse_data(seg);
                    }
                }
            }
        } else if (h.cmd == kCmdWask) {
            probe |= kAskTell;
            log(kLogInProbe, "input probe");
        } else {
            log(kLogInWins, "input wins: %lu", static_cast<unsigned long>(h.wnd));
        }
        p += h.len;
        size -= static_cast<long>(h.len);
    }
    if (acked) parse_fastack(maxack);
    if (timediff(snd_una, prev_una) > 0 && cwnd < rmt_wnd) {
        if (cwnd < ssthresh) {
            ++cwnd;
            incr += mss;
        } else {
            if (incr < mss) incr = mss;
            incr += (mss * mss) / incr + mss / 16;
            if ((cwnd + 1) * mss <= incr) ++cwnd;
        }
        if (cwnd > rmt_wnd) {
            cwnd = rmt_wnd;
            incr = rmt_wnd * mss;
        }
    }
    return 0;
}

}  // namespace ostrel::kcp
