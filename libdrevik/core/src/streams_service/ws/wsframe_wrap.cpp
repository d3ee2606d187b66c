#include "streams_service/ws/wsframe_wrap.h"

#include <cstring>
#include <new>

#include "system/platform_system.h"

namespace {

const uint8_t kFinBit = 0x80;
const uint8_t kMaskBit = 0x80;
const uint8_t kLengthBits = 0x7F;
const uint8_t kLength16 = 126;
const uint8_t kLength64 = 127;
const uint32_t kContinuation = 0;
const uint32_t kFirstControl = 8;

// Back to "waiting for a header"; a pending payload of its own is dropped (a
// fragment's lives in the message).
void resetFrame(wsframe_wrap_s* r) {
    if (!r->fragment) ssystem_free(r->partial);
    r->partial = nullptr;
    r->partialheld = 0;
    r->payloadlen = 0;
    r->payloadmissing = 0;
    r->opcode = 0;
    r->headcomplete = 0;
    r->firsttwo = 0;
    r->headheld = 0;
    r->headneed = 2;
    r->masked = 0;
    r->fin = 0;
    r->fragment = 0;
    std::memset(r->maskkey, 0, sizeof r->maskkey);
}

void resetMessage(wsframe_wrap_s* r) {
    ssystem_free(r->message);
    r->message = nullptr;
    r->msglen = 0;
    r->msgcap = 0;
    r->msgopcode = 0;
}

// After a stream error: nothing of the frame or the message is kept.
void reset(wsframe_wrap_s* r) {
    resetFrame(r);
    resetMessage(r);
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Hands a whole unfragmented frame over and resets; the callback's verdict.
int deliver(wsframe_wrap_s* r, uint8_t* payload) {
    if (r->masked) wsframe_wrap_mask(r->maskkey, payload, r->payloadlen);
    const uint32_t len = r->payloadlen;
    const uint32_t opcode = r->opcode;
    const int rc = r->callback(r, r->usrid.load(std::memory_order_relaxed), payload, len, opcode);
    resetFrame(r);
    return rc;
}

// A fragment's payload is whole in the message: the last one hands the
// joined message over. 0, or the callback's verdict.
int completeFragment(wsframe_wrap_s* r) {
    if (r->masked && r->payloadlen) wsframe_wrap_mask(r->maskkey, r->message + r->msglen, r->payloadlen);
    r->msglen += r->payloadlen;
    const bool last = r->fin != 0;
    resetFrame(r);
    if (!last) return 0;
    static uint8_t empty = 0;
    uint8_t* payload = r->message ? r->message : &empty;
    const int rc = r->callback(r, r->usrid.load(std::memory_order_relaxed), payload, r->msglen, r->msgopcode);
    resetMessage(r);
    return rc;
}

// Checks a fragment's place in its message and makes room for its payload in
// the message buffer. WSFRAME_OK, or the stream error (state reset).
int startFragment(wsframe_wrap_s* r) {
    const bool continuation = r->opcode == kContinuation;
    if (continuation != (r->msgopcode != 0)) {
        // A continuation with nothing to continue, or a new message before the last one ended.
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws fragment out of order opcode = %d msgopcode = %d\n",
                    static_cast<int>(r->opcode), static_cast<int>(r->msgopcode));
        reset(r);
        return WSFRAME_BAD_FRAGMENT;
    }
    const uint64_t need = uint64_t{r->msglen} + r->payloadlen;
    const uint64_t limit = r->maxframelen ? r->maxframelen : 0xFFFFFFFFu;
    if (need > limit) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "message over datalen msglen = %llu\n", static_cast<unsigned long long>(need));
        reset(r);
        return WSFRAME_OVER_MAX;
    }
    if (need > r->msgcap) {
        // Doubling keeps the copies of a long message few; the limit caps it.
        uint64_t cap = uint64_t{r->msgcap} * 2;
        if (cap < need) cap = need;
        if (cap > limit) cap = limit;
        auto* grown = static_cast<uint8_t*>(ssystem_malloc(static_cast<size_t>(cap)));
        if (!grown) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
            reset(r);
            return WSFRAME_NO_MEMORY;
        }
        if (r->msglen) std::memcpy(grown, r->message, r->msglen);
        ssystem_free(r->message);
        r->message = grown;
        r->msgcap = static_cast<uint32_t>(cap);
    }
    if (!continuation) r->msgopcode = r->opcode;
    r->fragment = 1;
    return WSFRAME_OK;
}

// Collects header bytes from data[*off, len). True once the header is whole.
bool collectHeader(wsframe_wrap_s* r, const uint8_t* data, int len, int* off) {
    for (;;) {
        while (r->headheld < r->headneed && *off < len) r->head[r->headheld++] = data[(*off)++];
        if (r->headheld < r->headneed) return false;
        if (r->firsttwo) break;
        r->firsttwo = 1;
        const uint8_t code = r->head[1] & kLengthBits;
        uint32_t extra = code == kLength16 ? 2 : code == kLength64 ? 8 : 0;
        if (r->head[1] & kMaskBit) extra += 4;
        if (extra == 0) break;
        r->headneed += extra;
    }
    r->headcomplete = 1;
    return true;
}

}  // namespace

wsframe_wrap_s* wsframe_wrap_create(uint32_t maxframelen, wsframe_wrap_frame_fn callback) {
    if (!callback) return nullptr;
    void* mem = ssystem_malloc(sizeof(wsframe_wrap_s));
    if (!mem) return nullptr;
    std::memset(mem, 0, sizeof(wsframe_wrap_s));
    wsframe_wrap_s* r = new (mem) wsframe_wrap_s();
    r->maxframelen = maxframelen;
    r->callback = callback;
    r->partial = nullptr;
    r->message = nullptr;
    r->usrid.store(0);
    reset(r);
    return r;
}

int wsframe_wrap_destroy(wsframe_wrap_s* reader) {
    if (!reader) return -1;
    reset(reader);
    reader->~wsframe_wrap_s();
    ssystem_free(reader);
    return 0;
}

int wsframe_wrap_set_usrdata(wsframe_wrap_s* reader, uint64_t usrid) {
    if (!reader) return -1;
    reader->usrid.store(usrid, std::memory_order_relaxed);
    return 0;
}

int wsframe_wrap_in_stream_real(wsframe_wrap_s* r, uint8_t* data, int len) {
    if (!r || !data || len < 1) return WSFRAME_BAD_ARG;
    int off = 0;

    if (r->partial) {
        const uint32_t take = static_cast<uint32_t>(len) < r->payloadmissing ? static_cast<uint32_t>(len)
                                                                              : r->payloadmissing;
        std::memcpy(r->partial + r->partialheld, data, take);
        r->partialheld += take;
        r->payloadmissing -= take;
        off = static_cast<int>(take);
        if (r->payloadmissing > 0) return WSFRAME_PARTIAL_PENDING;
        int rc;
        if (r->fragment) {
            r->partial = nullptr;  // it points into the message
            rc = completeFragment(r);
        } else {
            uint8_t* payload = r->partial;
            r->partial = nullptr;  // deliver() resets; the buffer is ours to free
            rc = deliver(r, payload);
            ssystem_free(payload);
        }
        if (rc < 0) return WSFRAME_CALLBACK_REFUSED;
        if (off == len) return WSFRAME_PARTIAL_DONE;
    }

    // Every frame of the read is taken: a TCP stream has nothing to
    // resynchronise on, so frames left unread here would be lost.
    for (;;) {
        if (off >= len) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "rvalue %d datalen = %d offset = %d\n", WSFRAME_NOTHING_LEFT, len, off);
            return WSFRAME_NOTHING_LEFT;
        }
        if (!collectHeader(r, data, len, &off)) return WSFRAME_OK;

        const uint8_t code = r->head[1] & kLengthBits;
        uint32_t high = 0;
        if (code < kLength16) {
            r->payloadlen = code;
        } else if (code == kLength16) {
            r->payloadlen = (uint32_t{r->head[2]} << 8) | r->head[3];
        } else {
            high = be32(r->head + 2);
            r->payloadlen = be32(r->head + 6);
        }
        r->masked = (r->head[1] & kMaskBit) ? 1 : 0;
        if (r->masked) std::memcpy(r->maskkey, r->head + r->headneed - 4, 4);
        r->opcode = r->head[0] & 0x0F;
        r->fin = (r->head[0] & kFinBit) ? 1 : 0;

        // Lengths beyond 32 bits are over any limit; without a limit only the
        // low 32 bits count.
        if (r->maxframelen && (high != 0 || r->payloadlen > r->maxframelen)) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "frame over datalen framelen = %d\n", static_cast<int>(r->payloadlen));
            reset(r);
            return WSFRAME_OVER_MAX;
        }

        // Control frames, and data frames with FIN outside a message, are
        // whole in themselves; everything else belongs to a message.
        const bool control = r->opcode >= kFirstControl;
        if (!control && (r->msgopcode != 0 || !r->fin || r->opcode == kContinuation)) {
            const int rc = startFragment(r);
            if (rc != WSFRAME_OK) return rc;
        }

        const uint32_t left = static_cast<uint32_t>(len - off);
        if (r->fragment) {
            uint8_t* dest = r->message ? r->message + r->msglen : nullptr;
            const uint32_t take = left < r->payloadlen ? left : r->payloadlen;
            if (take) std::memcpy(dest, data + off, take);
            off += static_cast<int>(take);
            if (take < r->payloadlen) {
                r->partial = dest;
                r->partialheld = take;
                r->payloadmissing = r->payloadlen - take;
                return WSFRAME_PARTIAL_STARTED;
            }
            if (completeFragment(r) < 0) return WSFRAME_CALLBACK_REFUSED;
            if (off == len) return WSFRAME_OK;
            continue;
        }

        if (left < r->payloadlen) {
            r->partial = static_cast<uint8_t*>(ssystem_malloc(r->payloadlen));
            if (!r->partial) {
                SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
                reset(r);
                return WSFRAME_NO_MEMORY;
            }
            std::memcpy(r->partial, data + off, left);
            r->partialheld = left;
            r->payloadmissing = r->payloadlen - left;
            return WSFRAME_PARTIAL_STARTED;
        }

        uint8_t* payload = data + off;
        off += static_cast<int>(r->payloadlen);
        if (deliver(r, payload) < 0) return WSFRAME_CALLBACK_REFUSED;
        if (off == len) return WSFRAME_OK;
    }
}

int wsframe_wrap_mask(const uint8_t* key, uint8_t* data, uint32_t len) {
    if (!key || (!data && len)) return -1;
    for (uint32_t i = 0; i < len; ++i) data[i] ^= key[i & 3];
    return 0;
}

void xor_bytes(const uint8_t* source, uint8_t* target, uint32_t len) {
    if (!source || !target) return;
    for (uint32_t i = 0; i < len; ++i) target[i] ^= source[i];
}
