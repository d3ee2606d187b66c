#include "streams_service/com/av_channel_buffer_check.h"

#include <cstring>

#include "system/platform_system.h"

namespace {

bool is_video(uint8_t kind) { return kind >= 1 && kind <= 3; }

av_channel_counts_s* find_record(av_channel_buffer_check_s* check, uint8_t channel, uint8_t streamtype) {
    for (list_node* n = check->channels; n != nullptr; n = n->next) {
        auto* r = static_cast<av_channel_counts_s*>(n->data);
        if (r->channel == channel && r->streamtype == streamtype) return r;
    }
    return nullptr;
}

void close_period(av_channel_counts_s* r) {
    r->in_last = r->in_cur;
    r->lost_last = r->lost_cur;
    r->in_cur = 0;
    r->lost_cur = 0;
}

void count_in(av_channel_counts_s* r, uint8_t kind, bool lost) {
    if (!is_video(kind)) return;
    ++r->inall;
    ++r->in_cur;
    if (lost) {
        ++r->lostall;
        ++r->lost_cur;
    }
}

}  // namespace

av_channel_buffer_check_s* av_channel_buffer_check_create(void* owner, av_trafficjam_check_fn check) {
    if (owner == nullptr || check == nullptr) return nullptr;
    auto* c = static_cast<av_channel_buffer_check_s*>(ssystem_malloc(sizeof(av_channel_buffer_check_s)));
    if (c == nullptr) return nullptr;
    std::memset(c, 0, sizeof *c);
    c->owner = owner;
    c->ptrafficjam_check = check;
    return c;
}

int av_channel_buffer_check_destroy(av_channel_buffer_check_s* check) {
    if (check == nullptr) return 0;
    for (list_node* n = check->channels; n != nullptr; n = n->next) ssystem_free(n->data);
    list_destroy(&check->channels);
    ssystem_free(check);
    return 0;
}

int av_channel_buffer_check_in(av_channel_buffer_check_s* check, uint8_t channel, uint8_t streamtype,
                               uint8_t framekind, uint32_t datalen) {
    if (check == nullptr) return -1;
    av_channel_counts_s* r = find_record(check, channel, streamtype);
    if (r == nullptr) {
        r = static_cast<av_channel_counts_s*>(ssystem_malloc(sizeof(av_channel_counts_s)));
        if (r == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "check no mem can save frame  ssystem_malloc\n");
            return -2;
        }
        std::memset(r, 0, sizeof *r);
        r->channel = channel;
        r->streamtype = streamtype;
        list_node* linked = check->channels == nullptr ? (check->channels = list_create(r))
                                                       : list_insert_end(check->channels, r);
        if (linked == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "check no mem can save frame  list_insert_end\n");
            ssystem_free(r);
            return -3;
        }
    }
    if (framekind == AV_FRAMEKIND_CONTROL) return 1;
    if (check->ptrafficjam_check == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ptrafficjam_check ptr err\n");
        count_in(r, framekind, true);
        return -6;
    }
    // A long congestion logs only its first three refusals.
    const uint8_t log = (check->jam == 0 || check->refusals < 3) ? 1 : 0;
    const int ret = check->ptrafficjam_check(check->owner, datalen, log);
    if (ret == 1) {
        check->jam = 0;
        check->refusals = 0;
        count_in(r, framekind, false);
        return 1;
    }
    ++check->refusals;
    check->jam = 1;
    if (log) SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ptrafficjam_check ret = %d\n", ret);
    count_in(r, framekind, true);
    return -5;
}

int av_channel_buffer_check_lost(av_channel_buffer_check_s* check, uint8_t channel, uint8_t streamtype,
                                 uint8_t framekind) {
    if (check == nullptr) return 0;
    av_channel_counts_s* r = find_record(check, channel, streamtype);
    if (r != nullptr && is_video(framekind)) {
        ++r->lostall;
        ++r->lost_cur;
    }
    return 0;
}

int av_channel_buffer_check_get(av_channel_buffer_check_s* check, av_channel_framecount_s* entries, int capacity,
                                uint32_t* count, uint8_t period) {
    if (check == nullptr) return -1;
    uint32_t written = 0;
    if (entries == nullptr) {
        if (period)
            for (list_node* n = check->channels; n != nullptr; n = n->next)
                close_period(static_cast<av_channel_counts_s*>(n->data));
    } else {
        for (list_node* n = check->channels; n != nullptr && static_cast<int>(written) < capacity; n = n->next) {
            auto* r = static_cast<av_channel_counts_s*>(n->data);
            av_channel_framecount_s& e = entries[written++];
            e.channel = static_cast<uint8_t>(r->channel);
            e.streamtype = static_cast<uint8_t>(r->streamtype);
            e.inallvideoframecounts = r->inall;
            e.lostallvideoframecounts = r->lostall;
            e.invideoframecounts = r->in_last;
            e.lostvideoframecounts = r->lost_last;
            // The record whose entry took the last free place keeps its period open.
            if (period && static_cast<int>(written) < capacity) close_period(r);
        }
    }
    if (count != nullptr) *count = written;
    return 0;
}
