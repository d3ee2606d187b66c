#include "streams_service/streamkcp/stream_extract_frame.h"

#include <algorithm>
#include <cstring>

#include "system/platform_system.h"

namespace {

void reset_state(stream_exframe_s* ex) {
    ex->marker_found = 0;
    ex->marker_matched = 0;
    ex->len_held = 0;
    ex->len_known = 0;
    ex->body_len = 0;
    ex->partial = nullptr;
    ex->partial_held = 0;
    ex->partial_missing = 0;
}

void warn_no_marker(int reason, uint32_t len, uint32_t offset) {
    SSYSTEM_LOG(SSYSTEM_LOG_WARN, "rvalue %d datalen = %d offset = %d\n", reason, static_cast<int>(len),
                static_cast<int>(offset));
}

// Largest b < k such that the marker's first b bytes equal its bytes k-b..k:
// where a marker may still start inside k carried bytes that did not continue.
uint32_t marker_border(const stream_exframe_s* ex, uint32_t k) {
    for (uint32_t b = k - 1; b > 0; --b)
        if (std::memcmp(ex->marker, ex->marker + k - b, b) == 0) return b;
    return 0;
}

// An entry and a copied body share one allocation; a body collected in fragments
// keeps its own buffer and is handed over without a second copy.
stream_exframe_entry_s* make_entry(const char* body, uint32_t len) {
    auto* e = static_cast<stream_exframe_entry_s*>(ssystem_malloc(sizeof(stream_exframe_entry_s) + len));
    if (e == nullptr) return nullptr;
    e->data = reinterpret_cast<char*>(e + 1);
    e->len = len;
    e->offset = 0;
    if (len > 0) std::memcpy(e->data, body, len);
    return e;
}

void free_entry(stream_exframe_entry_s* e) {
    if (e->data != reinterpret_cast<char*>(e + 1)) ssystem_free(e->data);
    ssystem_free(e);
}

// Links an entry at the tail; tail may be null (then the list is walked).
int link_entry(list_node** frames, list_node** tail, stream_exframe_entry_s* e) {
    list_node* node = nullptr;
    if (*frames == nullptr)
        node = *frames = list_create(e);
    else
        node = tail != nullptr && *tail != nullptr ? list_insert_after(*tail, e) : list_insert_end(*frames, e);
    if (node == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "list_create  list_insert_end err\n");
        free_entry(e);
        return -3;
    }
    if (tail != nullptr) *tail = node;
    return 0;
}

int queue_owned(stream_exframe_s* ex, char* body, uint32_t len) {
    auto* e = static_cast<stream_exframe_entry_s*>(ssystem_malloc(sizeof(stream_exframe_entry_s)));
    if (e == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
        ssystem_free(body);
        return -2;
    }
    e->data = body;
    e->len = len;
    e->offset = 0;
    return link_entry(&ex->frames, &ex->frames_tail, e);
}

}  // namespace

stream_exframe_s* stream_exframe_open(uint32_t max_body) {
    auto* ex = static_cast<stream_exframe_s*>(ssystem_malloc(sizeof(stream_exframe_s)));
    if (ex == nullptr) return nullptr;
    std::memset(ex, 0, sizeof *ex);
    ex->max_body = max_body;
    return ex;
}

int stream_exframe_set_syncflag(stream_exframe_s* ex, const uint8_t* marker, uint32_t marker_len) {
    if (ex == nullptr || marker == nullptr || marker_len == 0 || marker_len > STREAM_EXFRAME_MARKER_MAX) return -1;
    std::memcpy(ex->marker, marker, marker_len);
    ex->marker_len = marker_len;
    ex->marker_matched = 0;
    return 0;
}

int stream_exframe_create_head(const stream_exframe_s* ex, uint32_t body_len, uint8_t* out, uint32_t* out_len) {
    if (ex == nullptr || out == nullptr) return -1;
    std::memcpy(out, ex->marker, ex->marker_len);
    uint8_t* p = out + ex->marker_len;
    p[0] = static_cast<uint8_t>(body_len);
    p[1] = static_cast<uint8_t>(body_len >> 8);
    p[2] = static_cast<uint8_t>(body_len >> 16);
    p[3] = static_cast<uint8_t>(body_len >> 24);
    if (out_len != nullptr) *out_len = ex->marker_len + 4;
    return 0;
}

int stream_exframe_indata_base(list_node** frames, const char* body, uint32_t len) {
    stream_exframe_entry_s* e = make_entry(body, len);
    if (e == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
        return -1;
    }
    return link_entry(frames, nullptr, e);
}

int stream_exframe_queue_copy(stream_exframe_s* ex, const char* body, uint32_t len) {
    stream_exframe_entry_s* e = make_entry(body, len);
    if (e == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
        return -1;
    }
    return link_entry(&ex->frames, &ex->frames_tail, e);
}

int stream_exframe_deal_streamdata(stream_exframe_s* ex, const char* data, int len) {
    if (ex == nullptr || data == nullptr || len < 1 || ex->marker_len == 0) return EXFRAME_NO_DATA;
    const uint32_t total = static_cast<uint32_t>(len);
    uint32_t c = 0;

    if (ex->partial != nullptr) {
        const uint32_t take = std::min(total, ex->partial_missing);
        std::memcpy(ex->partial + ex->partial_held, data, take);
        ex->partial_held += take;
        ex->partial_missing -= take;
        c = take;
        if (ex->partial_missing > 0) return EXFRAME_BODY_PENDING;
        char* body = ex->partial;
        const uint32_t body_len = ex->body_len;
        reset_state(ex);
        queue_owned(ex, body, body_len);
        if (c == total) return EXFRAME_BODY_DONE_END;
    }

    // Every frame in the input is taken; a reliable stream must not lose the
    // rest of a message however many frames it holds.
    for (;;) {
        if (!ex->marker_found) {
            const uint32_t m = ex->marker_len;
            if (c == total) {
                warn_no_marker(-1, total, c);
                return EXFRAME_NO_MARKER;
            }
            uint32_t k = ex->marker_matched;
            ex->marker_matched = 0;
            while (k > 0 && !ex->marker_found) {
                const uint32_t rest = m - k;
                const uint32_t left = total - c;
                const uint32_t n = std::min(rest, left);
                if (std::memcmp(data + c, ex->marker + k, n) == 0) {
                    if (n == rest) {
                        c += rest;
                        ex->marker_found = 1;
                        break;
                    }
                    ex->marker_matched = static_cast<uint8_t>(k + left);
                    warn_no_marker(-3, total, c);
                    return EXFRAME_NO_MARKER;
                }
                k = marker_border(ex, k);
            }
            if (!ex->marker_found) {
                uint32_t part = 0;
                const char* at = mem_search_pattern(data + c, static_cast<int>(total - c),
                                                    reinterpret_cast<const char*>(ex->marker), static_cast<int>(m),
                                                    &part);
                if (at == nullptr) {
                    ex->marker_matched = static_cast<uint8_t>(part);
                    warn_no_marker(-4, total, c);
                    return EXFRAME_NO_MARKER;
                }
                c = static_cast<uint32_t>(at - data) + m;
                ex->marker_found = 1;
            }
            if (c == total) return EXFRAME_MARKER_END;
        }

        if (!ex->len_known) {
            while (ex->len_held < 4 && c < total) ex->len_bytes[ex->len_held++] = static_cast<uint8_t>(data[c++]);
            if (ex->len_held < 4) return EXFRAME_LENGTH_PENDING;
            ex->body_len = static_cast<uint32_t>(ex->len_bytes[0]) | (static_cast<uint32_t>(ex->len_bytes[1]) << 8) |
                           (static_cast<uint32_t>(ex->len_bytes[2]) << 16) |
                           (static_cast<uint32_t>(ex->len_bytes[3]) << 24);
            ex->len_known = 1;
            if (ex->max_body != 0 && ex->body_len > ex->max_body) {
                SSYSTEM_LOG(SSYSTEM_LOG_WARN, "frame over datalen framelen = %d\n", static_cast<int>(ex->body_len));
                reset_state(ex);
                if (c == total) return EXFRAME_LENGTH_END;
                continue;
            }
        }

        const uint32_t left = total - c;
        // An empty body completes its frame at once, even at the end of the input.
        if (ex->body_len > 0 && left == 0) return EXFRAME_LENGTH_END;
        if (left < ex->body_len) {
            ex->partial = static_cast<char*>(ssystem_malloc(ex->body_len));
            if (ex->partial == nullptr) {
                reset_state(ex);
                SSYSTEM_LOG(SSYSTEM_LOG_WARN, "malloc no system memory Error\n");
                return EXFRAME_NO_MEMORY;
            }
            std::memcpy(ex->partial, data + c, left);
            ex->partial_held = left;
            ex->partial_missing = ex->body_len - left;
            return EXFRAME_BODY_STARTED;
        }
        stream_exframe_queue_copy(ex, data + c, ex->body_len);
        c += ex->body_len;
        reset_state(ex);
        if (c == total) return EXFRAME_FRAME_END;
    }
}

char* stream_exframe_data_peek(stream_exframe_s* ex, uint32_t* len) {
    if (ex == nullptr || ex->frames == nullptr) return nullptr;
    auto* e = static_cast<stream_exframe_entry_s*>(ex->frames->data);
    if (len != nullptr) *len = e->len;
    return e->data;
}

int stream_exframe_pop(stream_exframe_s* ex) {
    if (ex == nullptr) return -1;
    if (ex->frames == nullptr) return 0;
    list_node* first = ex->frames;
    auto* e = static_cast<stream_exframe_entry_s*>(first->data);
    list_remove(&ex->frames, first);
    if (ex->frames == nullptr) ex->frames_tail = nullptr;
    free_entry(e);
    return 0;
}

int stream_exframe_close(stream_exframe_s* ex) {
    if (ex == nullptr) return 0;
    while (ex->frames != nullptr) stream_exframe_pop(ex);
    ssystem_free(ex->partial);
    ssystem_free(ex);
    return 0;
}

const char* mem_search_pattern(const char* haystack, int hlen, const char* pattern, int plen, uint32_t* partial) {
    if (haystack == nullptr || pattern == nullptr || hlen <= 0 || plen <= 0) return nullptr;
    const char* end = haystack + hlen;
    const char* s = haystack;
    while (end - s >= plen) {
        s = static_cast<const char*>(std::memchr(s, pattern[0], static_cast<size_t>(end - s - plen + 1)));
        if (s == nullptr) break;
        if (std::memcmp(s, pattern, static_cast<size_t>(plen)) == 0) return s;
        ++s;
    }
    if (partial != nullptr) {
        uint32_t best = 0;
        for (int j = std::min(hlen, plen - 1); j > 0; --j)
            if (std::memcmp(end - j, pattern, static_cast<size_t>(j)) == 0) {
                best = static_cast<uint32_t>(j);
                break;
            }
        *partial = best;
    }
    return nullptr;
}
