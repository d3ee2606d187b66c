#include "qerpc/ikcp/ikcp.h"

namespace pellwin::ikcp {

namespace {

ostrel::kcp::Profile agent_profile() {
    ostrel::kcp::Profile p;
    p.snd_wnd = p.rcv_wnd = p.rmt_wnd = 32;
    p.window_rule = ostrel::kcp::WindowRule::SetBoth;
    p.backoff = ostrel::kcp::Backoff::Linear;
    p.fastlimit = 0;  // no limit
    p.max_fragments = 255;
    p.dead_link = 10;
    p.dead_state = 0;  // the connection above decides whether the peer is gone
    p.allocator = ostrel::kcp::heap_allocator();
    return p;
}

int forward_output(const char* buf, int len, IKCPCB* core, void* user) {
    auto* kcp = static_cast<Ikcpcb*>(core);
    if (len <= 0 || !kcp->Output) return 0;
    return kcp->Output(reinterpret_cast<const uint8_t*>(buf), len, kcp, user);
}

}  // namespace

Ikcpcb* Ikcp_create(uint32_t conv, void* user) {
    auto* kcp = new Ikcpcb();
    if (!kcp->init(conv, user, agent_profile())) {
        delete kcp;
        return nullptr;
    }
    kcp->output = forward_output;
    return kcp;
}

void Ikcp_release(Ikcpcb* kcp) { delete kcp; }

int Ikcp_send(Ikcpcb* kcp, const uint8_t* buffer, int len) {
    std::lock_guard<std::mutex> hold(kcp->lock);
    return kcp->send(reinterpret_cast<const char*>(buffer), len);
}

int Ikcp_recv(Ikcpcb* kcp, uint8_t* buffer, int len) {
    std::lock_guard<std::mutex> hold(kcp->lock);
    return kcp->recv(reinterpret_cast<char*>(buffer), len);
}

int Ikcp_peeksize(const Ikcpcb* kcp) { return kcp->peeksize(); }

int Ikcp_input(Ikcpcb* kcp, const uint8_t* data, long size) {
    std::lock_guard<std::mutex> hold(kcp->lock);
    return kcp->input(reinterpret_cast<const char*>(data), size);
}

void Ikcp_update(Ikcpcb* kcp, uint32_t current) {
    std::lock_guard<std::mutex> hold(kcp->lock);
    kcp->update(current);
}

void Ikcp_flush(Ikcpcb* kcp) { kcp->flush(); }

int Ikcp_sendNow(Ikcpcb* kcp, const uint8_t* buffer, int len, uint32_t current) {
    std::lock_guard<std::mutex> hold(kcp->lock);
    int r = kcp->send(reinterpret_cast<const char*>(buffer), len);
    // The clock goes on driving resends and window updates; a block the
    // clock has not run yet sends nothing here either.
    if (r == 0 && kcp->nodelay != 0) {
        kcp->current = current;
        kcp->flush();
    }
    return r;
}

int Ikcp_wndsize(Ikcpcb* kcp, int sndwnd, int rcvwnd) {
    if (kcp == nullptr) return -1;
    std::lock_guard<std::mutex> hold(kcp->lock);
    return kcp->wndsize(sndwnd, rcvwnd);
}

int Ikcp_nodelay(Ikcpcb* kcp, int nodelay, int interval, int resend, int nc) {
    std::lock_guard<std::mutex> hold(kcp->lock);
    return kcp->set_nodelay(nodelay, interval, resend, nc);
}

int Ikcp_setmtu(Ikcpcb* kcp, int mtu) {
    std::lock_guard<std::mutex> hold(kcp->lock);
    return kcp->setmtu(mtu);
}

}  // namespace pellwin::ikcp
