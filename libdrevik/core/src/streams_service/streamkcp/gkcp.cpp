#include "streams_service/streamkcp/gkcp.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<gkcp_malloc_fn> g_malloc{nullptr};
std::atomic<gkcp_free_fn> g_free{nullptr};

ostrel::kcp::Profile drevik_profile() {
    ostrel::kcp::Profile p;
    p.snd_wnd = p.rcv_wnd = p.rmt_wnd = 128;
    p.window_rule = ostrel::kcp::WindowRule::KeepNonPositive;
    p.min_rcv_wnd = 128;
    p.backoff = ostrel::kcp::Backoff::Graded;
    p.fastlimit = 5;
    p.max_fragments = 127;
    p.dead_link = 20;
    p.dead_state = 0xFFFFFFFFu;
    gkcp_malloc_fn a = g_malloc.load();
    gkcp_free_fn f = g_free.load();
    if (a != nullptr && f != nullptr) {
        p.allocator.allocate = a;
        p.allocator.release = f;
    } else {
        p.allocator = ostrel::kcp::heap_allocator();
    }
    return p;
}

}  // namespace

gkcp_cb* gkcp_create(uint32_t conv, void* user) { return gkcp_cb::create(conv, user, drevik_profile()); }

void gkcp_release(gkcp_cb* kcp) { gkcp_cb::destroy(kcp); }

void gkcp_allocator(gkcp_malloc_fn alloc, gkcp_free_fn release) {
    g_malloc.store(alloc);
    g_free.store(release);
}

void gkcp_setoutput(gkcp_cb* kcp, gkcp_output_fn output) { kcp->output = output; }

int gkcp_wndsize(gkcp_cb* kcp, int sndwnd, int rcvwnd) { return kcp->wndsize(sndwnd, rcvwnd); }

int gkcp_nodelay(gkcp_cb* kcp, int nodelay, int interval, int resend, int nc) {
    return kcp->set_nodelay(nodelay, interval, resend, nc);
}

int gkcp_interval(gkcp_cb* kcp, int interval) { return kcp->set_interval(interval); }

int gkcp_setmtu(gkcp_cb* kcp, int mtu) { return kcp->setmtu(mtu); }

int gkcp_input(gkcp_cb* kcp, const char* data, long size) { return kcp->input(data, size); }

void gkcp_update(gkcp_cb* kcp, uint32_t current) { kcp->update(current); }

uint32_t gkcp_check(const gkcp_cb* kcp, uint32_t current) { return kcp->check(current); }

void gkcp_flush(gkcp_cb* kcp) { kcp->flush(); }

int gkcp_send(gkcp_cb* kcp, const char* buffer, int len) { return kcp->send(buffer, len); }

int gkcp_recv(gkcp_cb* kcp, char* buffer, int len) { return kcp->recv(buffer, len); }

int gkcp_peeksize(const gkcp_cb* kcp) { return kcp->peeksize(); }

int gkcp_waitsnd(const gkcp_cb* kcp) { return kcp->waitsnd(); }

uint32_t gkcp_getconv(const void* datagram) { return gkcp_cb::getconv(datagram); }

void gkcp_parse_data(gkcp_cb* kcp, gkcp_seg* newseg) { kcp->parse_data(newseg); }

void gkcp_log(gkcp_cb* kcp, int mask, const char* fmt, ...) {
    if (!kcp->canlog(mask)) return;
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    kcp->writelog(line, kcp, kcp->user);
}

void gkcp_qprint(const char*, const void*) {}

int gkcp_send_ext(gkcp_cb* kcp, const char* const* bufs, const uint32_t* lens, int count, int total,
                  uint64_t app_ts, int block) {
    return kcp->send_gather(bufs, lens, count, total, app_ts, block);
}

int gkcp_get_recvdata(gkcp_cb* kcp, void* context, gkcp_recvdata_fn callback) {
    return kcp->recv_to(context, callback);
}

int gkcp_is_old_segment(const gkcp_cb* kcp, uint64_t threshold) {
    return kcp->has_segment_older_than(threshold) ? 1 : 0;
}

uint32_t gkcp_waitsnd_datalen(const gkcp_cb* kcp) { return (kcp->nsnd_buf + kcp->nsnd_que) * kcp->mtu; }
