// The two threads of a connection: the main thread (login, reading, time-outs,
// reconnects, recycling) and the send thread (queued frames, keepalive answers).
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/utl_log.h"
#include "common/utl_wipe.h"
#include "tcp_client_internal.h"
#include "tolv_conn_head.h"
#include "utl_socket/utl_socket.h"
#include "utl_thread/utl_thread.h"

namespace tolvan {

namespace {

const char* const TAG = "TC";

int64_t nowSeconds() { return utl_tick_ms() / 1000; }

// Sleeps up to `ms`, waking early when the connection is being destroyed.
void sleepUnlessDestroyed(tolv_rua_s* rua, int ms) {
    for (int slept = 0; slept < ms && !rua->destroy; slept += 20) utl_sleep_ms(20);
}

// Called with sock_mutex held: a frame went out only in part, so the stream
// is broken; end the connection at once instead of waiting for time-outs.
void markBroken(tolv_rua_s* rua) {
    rua->send_broken = 1;
    if (rua->sock >= 0) ::shutdown(rua->sock, SHUT_RDWR);
}

bool sendFrame(tolv_rua_s* rua, const std::vector<uint8_t>& frame) {
    std::lock_guard<std::mutex> lock(rua->sock_mutex);
    int n = utl_socket_send_timeout(rua->sock, frame.data(), 16, 100);
    if (n != 16) {
        TLOGE(TAG, RUA_FMT "send error %d != %u", RUA_ARGS(rua), n, 16u);
        markBroken(rua);
        return false;
    }
    int bodyLen = static_cast<int>(frame.size()) - 16;
    if (bodyLen > 0) {
        n = utl_socket_send_timeout(rua->sock, frame.data() + 16, bodyLen, 100);
        if (n != bodyLen) {
            TLOGE(TAG, RUA_FMT "send error %d != %d", RUA_ARGS(rua), n, bodyLen);
            markBroken(rua);
            return false;
        }
    }
    return true;
}

void sendHeader(tolv_rua_s* rua, const tolv_conn_head_s& head, int timeout_ms) {
    std::lock_guard<std::mutex> lock(rua->sock_mutex);
    if (rua->sock < 0) return;
    int n = utl_socket_send_timeout(rua->sock, &head, 16, timeout_ms);
    if (n != 16) {
        TLOGE(TAG, RUA_FMT "send error %d != %u", RUA_ARGS(rua), n, 16u);
        markBroken(rua);
    }
}

void leaveThreadCount() {
    tcp_client_s& c = tcp_client();
    // Notified under the lock: once stop has seen 0, nothing of the client is touched.
    std::lock_guard<std::mutex> lock(c.threads_mutex);
    --c.threads;
    c.threads_cv.notify_all();
}

}  // namespace

void* _tcp_send_thread(void* arg) {
    tolv_rua_s* rua = static_cast<tolv_rua_s*>(arg);
    const tolv_conn_head_s keepalive = tolv_conn_head(TOLV_CONN_KEEPALIVE, 0, 0);
    std::vector<uint8_t> frame;
    while (rua->send_running) {
        if (rua->state != TOLVAN_STATE_CONNECTED) {
            for (int slept = 0; slept < 1000 && rua->send_running && rua->state != TOLVAN_STATE_CONNECTED;
                 slept += 20)
                utl_sleep_ms(20);
            continue;
        }
        if (rua->keepalive_answer.exchange(0)) sendHeader(rua, keepalive, 100);
        if (!rua->send_sem->wait(200)) continue;
        // Send everything queued: the semaphore is the wake-up, the ring the queue.
        while (rua->state == TOLVAN_STATE_CONNECTED && rua->send_running) {
            uint32_t have = 0, want = 0;
            tolv_send_ring_s::take_result r = rua->ring->take(frame, &have, &want);
            if (r == tolv_send_ring_s::TAKE_EMPTY) break;
            if (r == tolv_send_ring_s::TAKE_PARTIAL) {
                TLOGD(TAG, RUA_FMT "get send data failed %d, %u", RUA_ARGS(rua), static_cast<int>(have), want);
                break;
            }
            if (r == tolv_send_ring_s::TAKE_CORRUPTED) {
                TLOGE(TAG, RUA_FMT "send data is corrupted", RUA_ARGS(rua));
                break;
            }
            if (r == tolv_send_ring_s::TAKE_SHORT) {
                TLOGE(TAG, RUA_FMT "get send data failed %d, %d", RUA_ARGS(rua), static_cast<int>(have),
                      static_cast<int>(want));
                break;
            }
            if (!sendFrame(rua, frame)) break;
            if (rua->keepalive_answer.exchange(0)) sendHeader(rua, keepalive, 100);
        }
    }
    if (rua->state == TOLVAN_STATE_CLOSED) sendHeader(rua, tolv_conn_head(TOLV_CONN_CLOSE, 0, 0), 200);
    TLOGI(TAG, RUA_FMT "send thread exit ...", RUA_ARGS(rua));
    return nullptr;
}

int _tcp_recv_frame(tolv_rua_s* rua, tolv_recv_clock& clock) {
    if (rua->destroy) return TOLVAN_STATE_CLOSED;
    tolv_conn_head_s head;
    int n = utl_socket_recv_timeout(rua->sock, &head, 16, 1000);
    int64_t now = utl_tick_ms();
    if (n < 0) {
        if (rua->send_broken) TLOGE(TAG, RUA_FMT "a frame could not be sent completely", RUA_ARGS(rua));
        TLOGE(TAG, RUA_FMT "recv ret %d", RUA_ARGS(rua), n);
        return TOLVAN_STATE_LOST;
    }
    if (n == 0) {
        if (now - clock.keepalive_ms > TOLV_KEEPALIVE_TIMEOUT_MS) {
            TLOGE(TAG, RUA_FMT "keepalive timeout", RUA_ARGS(rua));
            return TOLVAN_STATE_LOST;
        }
        if (rua->media_mask == 0) {
            clock.media_ms = now;
        } else if (now - clock.media_ms > rua->media_timeout_ms) {
            TLOGE(TAG, RUA_FMT "recv media data timeout", RUA_ARGS(rua));
            return TOLVAN_STATE_LOST;
        }
        return TOLV_RECV_GO_ON;
    }
    if (n < 16) {
        TLOGE(TAG, RUA_FMT "recv invalid msg length %d", RUA_ARGS(rua), n);
        return TOLV_RECV_GO_ON;
    }
    if (head.magic != TOLV_CONN_MAGIC) {
        TLOGE(TAG, RUA_FMT "recv data is corrupted", RUA_ARGS(rua));
        utl_socket_clear_recv_buf(rua->sock);
        return TOLV_RECV_GO_ON;
    }
    switch (tolv_type_word(head)) {
    case TOLV_WORD_CLOSE:
        TLOGI(TAG, RUA_FMT "peer disconnected actively", RUA_ARGS(rua));
        return TOLVAN_STATE_PEER_CLOSED;
    case TOLV_WORD_KEEPALIVE:
        rua->keepalive_answer = 1;
        clock.keepalive_ms = now;
        return TOLV_RECV_GO_ON;
    case TOLV_WORD_DATA: {
        if (head.length == 0 || head.length > static_cast<uint32_t>(rua->recv_buf_size)) {
            TLOGE(TAG, RUA_FMT "recv invalid head data len %d", RUA_ARGS(rua), static_cast<int>(head.length));
            // What follows cannot be framed any more.
            if (head.length > 0) utl_socket_clear_recv_buf(rua->sock);
            return TOLV_RECV_GO_ON;
        }
        int len = static_cast<int>(head.length);
        int got = utl_socket_recv_timeout(rua->sock, rua->recv_buf.data(), len, 3000);
        if (got != len) {
            TLOGE(TAG, RUA_FMT "recv data %d timeout", RUA_ARGS(rua), got);
            return TOLV_RECV_GO_ON;
        }
        rua->recv_buf[static_cast<size_t>(len)] = 0;
        int major = 255;
        if (!rua->silent && tcp_client().hooks.on_data)
            major = tcp_client().hooks.on_data(rua, rua->recv_buf.data(), len, rua->user_ctx);
        if (major < 32) clock.media_ms = utl_tick_ms();
        return TOLV_RECV_GO_ON;
    }
    default:
        TLOGW(TAG, RUA_FMT "recv invalid msg %x", RUA_ARGS(rua), tolv_type_word(head));
        return TOLV_RECV_GO_ON;
    }
}

namespace {

// The main thread's view of one connection between attempts.
struct ConnectionLife {
    std::string userCopy;
    std::string pwdCopy;
    bool disconnected = false;
    int64_t disconnectedAt = 0;

    ~ConnectionLife() {
        wipe(userCopy);
        wipe(pwdCopy);
    }

    void lost() {
        disconnected = true;
        disconnectedAt = nowSeconds();
    }
};

enum class Next { Attempt, Wait, End };

// Whether to try now, wait a second or end: auto-reconnect, its interval and
// new credentials decide.
Next nextStep(tolv_rua_s* rua, ConnectionLife& life) {
    tcp_client_s& c = tcp_client();
    int autoReconnect, interval;
    {
        std::lock_guard<std::mutex> lock(c.settings_mutex);
        autoReconnect = c.auto_reconnect;
        interval = c.interval_s;
    }
    if (life.disconnected && !autoReconnect) return Next::End;
    bool credentialsChanged;
    {
        std::lock_guard<std::mutex> lock(c.active.mutex);
        credentialsChanged = rua->user != life.userCopy || rua->pwd != life.pwdCopy;
        if (credentialsChanged) {
            wipe(life.pwdCopy);
            life.userCopy = rua->user;
            life.pwdCopy = rua->pwd;
        }
    }
    if (!credentialsChanged && life.disconnected && nowSeconds() - life.disconnectedAt < interval) return Next::Wait;
    return Next::Attempt;
}

// The send thread, started once and kept through reconnects; false (state 9
// reported) when it cannot start.
bool ensureSendThread(tolv_rua_s* rua) {
    if (rua->send_thread_started) return true;
    rua->send_running = 1;
    if (utl_thread_create(&rua->send_thread, nullptr, _tcp_send_thread, rua) != 0) {
        rua->send_running = 0;
        TLOGE(TAG, RUA_FMT "create send thread failed", RUA_ARGS(rua));
        rua->state = TOLVAN_STATE_RESOURCES;
        _tcp_report_state(rua, TOLVAN_STATE_RESOURCES);
        return false;
    }
    rua->send_thread_started = true;
    return true;
}

// A stream connection tells the camera after every login which media it wants.
void sendMediaMask(tolv_rua_s* rua) {
    if (rua->channel != 0 && rua->channel != 1) return;
    int mask = rua->media_mask;
    TLOGI(TAG, "rua %p auto set media trans ctrl %d", static_cast<void*>(rua), mask);
    tcp_client_send_internal_cmd(rua, static_cast<uint16_t>(mask));
}

// Reads frames until the logged-in connection ends; its end state (6, 7, 8).
int receiveUntilEnd(tolv_rua_s* rua) {
    int64_t start = utl_tick_ms();
    tolv_recv_clock clock{start, start};
    int end;
    while ((end = _tcp_recv_frame(rua, clock)) == TOLV_RECV_GO_ON) {
    }
    return end;
}

void reportClosedOnRequest(tolv_rua_s* rua) {
    rua->state = TOLVAN_STATE_CLOSED;
    _tcp_report_state(rua, TOLVAN_STATE_CLOSED);
}

}  // namespace

void* _tcp_recv_thread(void* arg) {
    tolv_rua_s* rua = static_cast<tolv_rua_s*>(arg);
    ConnectionLife life;
    for (;;) {
        if (rua->destroy) {
            reportClosedOnRequest(rua);
            break;
        }
        const Next next = nextStep(rua, life);
        if (next == Next::End) break;
        if (next == Next::Wait) {
            sleepUnlessDestroyed(rua, 1000);
            continue;
        }
        if (_tcp_connect(rua) != 0) {
            life.lost();
            continue;
        }
        if (!ensureSendThread(rua)) break;
        sendMediaMask(rua);
        if (rua->destroy) {
            reportClosedOnRequest(rua);
            break;
        }
        _tcp_report_state(rua, TOLVAN_STATE_CONNECTED);

        const int end = receiveUntilEnd(rua);
        rua->state = end;
        life.lost();
        if (end != TOLVAN_STATE_CLOSED) {
            // Commands queued for this login are stale once it has ended.
            _tcp_close_socket(rua);
            _tcp_empty_send_ring(rua);
        }
        _tcp_report_state(rua, end);
        if (end == TOLVAN_STATE_CLOSED) break;
        sleepUnlessDestroyed(rua, 1000);
    }
    TLOGI(TAG, RUA_FMT "recv thread exit ...", RUA_ARGS(rua));
    _tcp_recycle_rua(rua);
    // Detached, and release waits only for the count below: the crypto
    // library's state of this thread (its error queue) goes now, not in a
    // thread-exit destructor that may run after release has returned.
    OPENSSL_thread_stop();
    leaveThreadCount();
    return nullptr;
}

}  // namespace tolvan
