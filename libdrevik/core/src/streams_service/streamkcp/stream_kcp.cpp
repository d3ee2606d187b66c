#include "streams_service/streamkcp/stream_kcp.h"

#include <cstring>

#include "system/platform_os.h"
#include "system/platform_system.h"

namespace {

class Locked {
public:
    explicit Locked(streams_kcp_s* s) : s_(s) { pthread_mutex_lock(&s_->lock); }
    ~Locked() { pthread_mutex_unlock(&s_->lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    streams_kcp_s* s_;
};

int forward_output(const char* buf, int len, gkcp_cb*, void* user) {
    auto* s = static_cast<streams_kcp_s*>(user);
    if (s->output != nullptr) s->output(s->output_context, buf, static_cast<uint32_t>(len));
    return 0;
}

void deal_recvdata(void* context, const char* data, uint32_t len) {
    stream_exframe_deal_streamdata(static_cast<stream_exframe_s*>(context), data, static_cast<int>(len));
}

uint64_t now_of(const streams_kcp_s* s) { return s->clock != nullptr ? s->clock(s->clock_context) : sys_get_tickcount(); }

bool has_old_data(const streams_kcp_s* s) {
    const uint64_t now = now_of(s);
    const uint64_t threshold = now >= STREAMS_KCP_OLD_MS ? now - STREAMS_KCP_OLD_MS : 0;
    return gkcp_is_old_segment(s->kcp, threshold) == 1;
}

void release_parts(streams_kcp_s* s) {
    av_channel_buffer_check_destroy(s->check);
    gkcp_release(s->kcp);
    stream_exframe_close(s->extractor);
}

}  // namespace

streams_kcp_s* streams_kcp_create(uint16_t conv) {
    auto* s = static_cast<streams_kcp_s*>(ssystem_malloc(sizeof(streams_kcp_s)));
    if (s == nullptr) return nullptr;
    std::memset(s, 0, sizeof *s);
    gkcp_allocator(ssystem_malloc, ssystem_free);
    s->kcp = gkcp_create(conv, s);
    if (s->kcp == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "gkcp_create err\n");
        ssystem_free(s);
        return nullptr;
    }
    gkcp_wndsize(s->kcp, 1024, 1024);
    gkcp_setoutput(s->kcp, forward_output);
    gkcp_nodelay(s->kcp, 1, 20, 2, 1);
    s->kcp->rx_minrto = 80;
    // A peer's length is never allowed to ask for more than one connection's
    // budget; larger ones take the over-maximum path and the search resyncs.
    s->extractor = stream_exframe_open(ssystem_get_realconnect_mem_size());
    if (s->extractor == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "stream_exframe_open err\n");
        gkcp_release(s->kcp);
        ssystem_free(s);
        return nullptr;
    }
    stream_exframe_set_syncflag(s->extractor, reinterpret_cast<const uint8_t*>(STREAMS_KCP_MARKER),
                                STREAMS_KCP_MARKER_LEN);
    s->check = av_channel_buffer_check_create(s, streams_kcp_check_trafficjam);
    if (s->check == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "av_channel_buffer_check_create err\n");
        stream_exframe_close(s->extractor);
        gkcp_release(s->kcp);
        ssystem_free(s);
        return nullptr;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&s->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    return s;
}

int streams_kcp_destroy(streams_kcp_s* s) {
    if (s == nullptr) return 0;
    pthread_mutex_lock(&s->lock);
    release_parts(s);
    pthread_mutex_unlock(&s->lock);
    pthread_mutex_destroy(&s->lock);
    ssystem_free(s);
    return 0;
}

int streams_kcp_set_output(streams_kcp_s* s, streams_kcp_output_fn output, void* context) {
    if (s == nullptr) return -1;
    Locked hold(s);
    s->output = output;
    s->output_context = context;
    return 0;
}

int streams_kcp_set_clock(streams_kcp_s* s, streams_kcp_clock_fn clock, void* context) {
    if (s == nullptr) return -1;
    Locked hold(s);
    s->clock = clock;
    s->clock_context = context;
    return 0;
}

int streams_kcp_input(streams_kcp_s* s, const char* data, uint32_t len) {
    if (s == nullptr) return -1;
    Locked hold(s);
    gkcp_input(s->kcp, data, static_cast<long>(len));
    return 0;
}

int streams_kcp_update(streams_kcp_s* s) {
    if (s == nullptr) return -1;
    Locked hold(s);
    gkcp_update(s->kcp, static_cast<uint32_t>(now_of(s)));
    s->updated = 1;
    return 0;
}

int streams_kcp_flush(streams_kcp_s* s) {
    if (s == nullptr) return -1;
    Locked hold(s);
    gkcp_flush(s->kcp);
    return 0;
}

int kcp_sendkcpdata(streams_kcp_s* s, uint8_t channel, uint8_t streamtype, uint8_t framekind, const char* buf1,
                    const char* buf2, const char* buf3, const char* buf4, uint32_t len1, uint32_t len2,
                    uint32_t len3, uint32_t len4) {
    if (s == nullptr) return -1;
    const char* in_bufs[4] = {buf1, buf2, buf3, buf4};
    uint32_t in_lens[4] = {len1, len2, len3, len4};
    uint64_t body = 0;
    for (int i = 0; i < 4; ++i) {
        if (static_cast<int32_t>(in_lens[i]) < 0) in_lens[i] = 0;  // a negative length counts as none
        if (in_bufs[i] != nullptr) body += in_lens[i];
    }
    const uint64_t framed = body + STREAMS_KCP_HEAD_LEN;
    const uint64_t now = now_of(s);

    uint8_t head[STREAMS_KCP_HEAD_LEN];
    stream_exframe_create_head(s->extractor, static_cast<uint32_t>(body), head, nullptr);
    const char* bufs[6] = {reinterpret_cast<const char*>(head)};
    uint32_t lens[6] = {STREAMS_KCP_HEAD_LEN};
    int n = 1;
    for (int i = 0; i < 4; ++i) {
        if (in_bufs[i] == nullptr || in_lens[i] == 0) continue;
        bufs[n] = in_bufs[i];
        lens[n] = in_lens[i];
        ++n;
    }

    Locked hold(s);
    const uint32_t check_len = framed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(framed);
    if (av_channel_buffer_check_in(s->check, channel, streamtype, framekind, check_len) != 1) return 1;
    int result = 1;
    const int total = framed > INT32_MAX ? -1 : static_cast<int>(framed);
    const int rc = gkcp_send_ext(s->kcp, bufs, lens, 6, total, now, STREAMS_KCP_BLOCK);
    if (rc != 0) {
        av_channel_buffer_check_lost(s->check, channel, streamtype, framekind);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "gkcp_send_ext err ret = %d\n", rc);
        // A control message that was not queued must not pass for sent: the
        // streams service closes the connection on it.
        if (framekind == AV_FRAMEKIND_CONTROL) result = -2;
    }
    if (s->updated == 0) {
        gkcp_update(s->kcp, static_cast<uint32_t>(now));
        s->updated = 1;
    }
    gkcp_flush(s->kcp);
    return result;
}

char* streams_kcp_get_frame(streams_kcp_s* s, uint32_t* len) {
    if (s == nullptr) return nullptr;
    Locked hold(s);
    // Feed KCP messages until a frame is complete or KCP has no whole message:
    // a frame of several messages is then delivered as soon as it is all there.
    while (s->extractor->frames == nullptr)
        if (gkcp_get_recvdata(s->kcp, s->extractor, deal_recvdata) < 0) break;
    return stream_exframe_data_peek(s->extractor, len);
}

int streams_kcp_pop_frame(streams_kcp_s* s) {
    if (s == nullptr || s->extractor == nullptr) return -1;
    Locked hold(s);
    return stream_exframe_pop(s->extractor);
}

int streams_kcp_check_trafficjam(void* stream, uint32_t datalen, uint8_t log) {
    auto* s = static_cast<streams_kcp_s*>(stream);
    if (s == nullptr || s->kcp == nullptr) return -1;
    const uint32_t waiting = gkcp_waitsnd_datalen(s->kcp);
    const uint32_t budget = ssystem_get_realconnect_mem_size();
    if (static_cast<uint64_t>(datalen) + waiting >= budget) {
        if (log)
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR,
                        "streams_kcp_check_trafficjam over buffer streambufflen = %d waitsnddatalen = %d datalen = %d\n",
                        static_cast<int>(budget), static_cast<int>(waiting), static_cast<int>(datalen));
        return -2;
    }
    if (has_old_data(s)) {
        if (log) SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "streams_kcp_check_trafficjam old timestamp frame\n");
        return 0;
    }
    return 1;
}

int streams_kcp_get_sendinfo(streams_kcp_s* s, uint32_t* streambufflen, uint32_t* waitsnddatalen, uint8_t* oldflag) {
    if (s == nullptr) return -1;
    Locked hold(s);
    if (streambufflen != nullptr) *streambufflen = ssystem_get_realconnect_mem_size();
    if (waitsnddatalen != nullptr) *waitsnddatalen = gkcp_waitsnd_datalen(s->kcp);
    if (oldflag != nullptr) *oldflag = has_old_data(s) ? 1 : 0;
    return 0;
}

int streams_kcp_get_framecounts(streams_kcp_s* s, av_channel_framecount_s* entries, int capacity, uint32_t* count,
                                uint8_t period) {
    if (s == nullptr) return -1;
    Locked hold(s);
    return av_channel_buffer_check_get(s->check, entries, capacity, count, period);
}
