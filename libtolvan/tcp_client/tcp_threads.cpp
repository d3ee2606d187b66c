// The two threads of a connection: the main thread (login, reading, time-outs,
// reconnects, recycling) and the send thread (queued frames, keepalive answers).
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/utl_log.h"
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
        if (rua->state != 1) {
            for (int slept = 0; slept < 1000 && rua->send_running && rua->state != 1; slept += 20) utl_sleep_ms(20);
            continue;
        }
        if (rua->keepalive_answer.exchange(0)) sendHeader(rua, keepalive, 100);
        if (!rua->send_sem->wait(200)) continue;
        // Send everything queued: the semaphore is the wake-up, the ring the queue.
        while (rua->state == 1 && rua->send_running) {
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
    if (rua->state == 6) sendHeader(rua, tolv_conn_head(TOLV_CONN_CLOSE, 0, 0), 200);
    TLOGI(TAG, RUA_FMT "send thread exit ...", RUA_ARGS(rua));
    return nullptr;
}

int _tcp_recv_frame(tolv_rua_s* rua, tolv_recv_clock& clock) {
    if (rua->destroy) return 6;
    tolv_conn_head_s head;
    int n = utl_socket_recv_timeout(rua->sock, &head, 16, 1000);
    int64_t now = utl_tick_ms();
    if (n < 0) {
        if (rua->send_broken) TLOGE(TAG, RUA_FMT "a frame could not be sent completely", RUA_ARGS(rua));
        TLOGE(TAG, RUA_FMT "recv ret %d", RUA_ARGS(rua), n);
        return 8;
    }
    if (n == 0) {
        if (now - clock.keepalive_ms > TOLV_KEEPALIVE_TIMEOUT_MS) {
            TLOGE(TAG, RUA_FMT "keepalive timeout", RUA_ARGS(rua));
            return 8;
        }
        if (rua->media_mask == 0) {
            clock.media_ms = now;
        } else if (now - clock.media_ms > rua->media_timeout_ms) {
            TLOGE(TAG, RUA_FMT "recv media data timeout", RUA_ARGS(rua));
            return 8;
        }
        return 1;
    }
    if (n < 16) {
        TLOGE(TAG, RUA_FMT "recv invalid msg length %d", RUA_ARGS(rua), n);
        return 1;
    }
    if (head.magic != TOLV_CONN_MAGIC) {
        TLOGE(TAG, RUA_FMT "recv data is corrupted", RUA_ARGS(rua));
        utl_socket_clear_recv_buf(rua->sock);
        return 1;
    }
    switch (tolv_type_word(head)) {
    case TOLV_WORD_CLOSE:
        TLOGI(TAG, RUA_FMT "peer disconnected actively", RUA_ARGS(rua));
        return 7;
    case TOLV_WORD_KEEPALIVE:
        rua->keepalive_answer = 1;
        clock.keepalive_ms = now;
        return 1;
    case TOLV_WORD_DATA: {
        if (head.length == 0 || head.length > static_cast<uint32_t>(rua->recv_buf_size)) {
            TLOGE(TAG, RUA_FMT "recv invalid head data len %d", RUA_ARGS(rua), static_cast<int>(head.length));
            // What follows cannot be framed any more.
            if (head.length > 0) utl_socket_clear_recv_buf(rua->sock);
            return 1;
        }
        int len = static_cast<int>(head.length);
        int got = utl_socket_recv_timeout(rua->sock, rua->recv_buf.data(), len, 3000);
        if (got != len) {
            TLOGE(TAG, RUA_FMT "recv data %d timeout", RUA_ARGS(rua), got);
            return 1;
        }
        rua->recv_buf[static_cast<size_t>(len)] = 0;
        int major = 255;
        if (!rua->silent && tcp_client().hooks.on_data)
            major = tcp_client().hooks.on_data(rua, rua->recv_buf.data(), len, rua->user_ctx);
        if (major < 32) clock.media_ms = utl_tick_ms();
        return 1;
    }
    default:
        TLOGW(TAG, RUA_FMT "recv invalid msg %x", RUA_ARGS(rua), tolv_type_word(head));
        return 1;
    }
}

void* _tcp_recv_thread(void* arg) {
    tolv_rua_s* rua = static_cast<tolv_rua_s*>(arg);
    tcp_client_s& c = tcp_client();
    std::string userCopy, pwdCopy;
    bool disconnected = false;
    int64_t disconnectedAt = 0;
    for (;;) {
        if (rua->destroy) {
            rua->state = 6;
            _tcp_report_state(rua, 6);
            break;
        }
        int autoReconnect, interval;
        {
            std::lock_guard<std::mutex> lock(c.settings_mutex);
            autoReconnect = c.auto_reconnect;
            interval = c.interval_s;
        }
        if (disconnected && !autoReconnect) break;
        bool credentialsChanged;
        {
            std::lock_guard<std::mutex> lock(c.active.mutex);
            credentialsChanged = rua->user != userCopy || rua->pwd != pwdCopy;
            if (credentialsChanged) {
                userCopy = rua->user;
                pwdCopy = rua->pwd;
            }
        }
        if (!credentialsChanged && disconnected && nowSeconds() - disconnectedAt < interval) {
            sleepUnlessDestroyed(rua, 1000);
            continue;
        }
        if (_tcp_connect(rua) != 0) {
            disconnected = true;
            disconnectedAt = nowSeconds();
            continue;
        }
        if (!rua->send_thread_started) {
            rua->send_running = 1;
            if (utl_thread_create(&rua->send_thread, nullptr, _tcp_send_thread, rua) != 0) {
                rua->send_running = 0;
                TLOGE(TAG, RUA_FMT "create send thread failed", RUA_ARGS(rua));
                rua->state = 9;
                _tcp_report_state(rua, 9);
                break;
            }
            rua->send_thread_started = true;
        }
        if (rua->channel == 0 || rua->channel == 1) {
            int mask = rua->media_mask;
            TLOGI(TAG, "rua %p auto set media trans ctrl %d", static_cast<void*>(rua), mask);
            tcp_client_send_internal_cmd(rua, static_cast<uint16_t>(mask));
        }
        if (rua->destroy) {
            rua->state = 6;
            _tcp_report_state(rua, 6);
            break;
        }
        _tcp_report_state(rua, 1);

        int64_t start = utl_tick_ms();
        tolv_recv_clock clock{start, start};
        int end;
        while ((end = _tcp_recv_frame(rua, clock)) == 1) {
        }
        rua->state = end;
        disconnected = true;
        disconnectedAt = nowSeconds();
        if (end != 6) {
            // Commands queued for this login are stale once it has ended.
            _tcp_close_socket(rua);
            _tcp_empty_send_ring(rua);
        }
        _tcp_report_state(rua, end);
        if (end == 6) break;
        sleepUnlessDestroyed(rua, 1000);
    }
    TLOGI(TAG, RUA_FMT "recv thread exit ...", RUA_ARGS(rua));
    _tcp_recycle_rua(rua);
    leaveThreadCount();
    return nullptr;
}

}  // namespace tolvan
