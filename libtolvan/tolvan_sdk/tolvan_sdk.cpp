// Library and connection exports.
#include "tolvan_sdk.h"

#include <cstdio>
#include <cstring>

#include "common/utl_log.h"
#include "ostrel/settings.h"
#include "tcp_client/tcp_client.h"
#include "tcp_client/tolv_rua.h"
#include "tolv_msg.h"
#include "tolv_waiter.h"
#include "tolvan_internal.h"
#include "tolvan_state.h"
#include "utl_encrypt/utl_encrypt.h"

namespace tolvan {

namespace {

const char* const TAG = "TOLVAN";

tolvan_sdk_s g_sdk;

// Callbacks carry the handle the caller holds, not the record.
void onState(tolv_rua_s* rua, int state, void* user) {
    TOLVAN_CONNECT_CALLBACK cb = g_sdk.on_connect;
    if (cb) cb(tolv_handle_of(rua), state, user);
}

int onData(tolv_rua_s* rua, uint8_t* msg, int len, void* user) {
    return _func_recv_data_callback(tolv_handle_of(rua), msg, len, user);
}

}  // namespace

tolvan_sdk_s& tolvan_sdk() { return g_sdk; }

int _check_sdk_init_and_handle(const void* handle) {
    if (!g_sdk.inited) {
        TLOGE(TAG, "net sdk is not running");
        return 101;
    }
    if (!handle) {
        TLOGE(TAG, "invalid handle %p", handle);
        return 103;
    }
    return 100;
}

int tolvan_camera_port() {
    long long port = ostrel::settings::integer("tolvan_port");
    if (port <= 0 || port > 65535) {
        TLOGE(TAG, "setting tolvan_port %lld is out of range; 8600 used", port);
        return 8600;
    }
    return static_cast<int>(port);
}

}  // namespace tolvan

using namespace tolvan;

extern "C" {

int TOLVAN_Init(const char* name, int pool_size, int auto_reconnect, int reconnect_interval_s,
                TOLVAN_CONNECT_CALLBACK on_connect, TOLVAN_LIVE_VIDEO_CALLBACK on_video,
                TOLVAN_LIVE_AUDIO_CALLBACK on_audio, TOLVAN_LIVE_ENCODE_CALLBACK on_encode,
                TOLVAN_EVENT_CALLBACK on_event, TOLVAN_DISK_FORMAT_CALLBACK on_disk_format,
                TOLVAN_NOTIFY_CALLBACK on_notify) {
    if (g_sdk.inited) {
        TLOGE(TAG, "net sdk is running already");
        return 102;
    }
    std::snprintf(g_sdk.name, sizeof(g_sdk.name), "%s", name ? name : "");
    if (!on_connect) {
        TLOGE(TAG, "connect callback function can not be null");
        return 103;
    }
    if (!on_video || !on_audio || !on_encode || !on_event || !on_disk_format || !on_notify)
        TLOGW(TAG, "some callback function is null (%p, %p, %p, %p, %p, %p)", reinterpret_cast<void*>(on_video),
              reinterpret_cast<void*>(on_audio), reinterpret_cast<void*>(on_encode), reinterpret_cast<void*>(on_event),
              reinterpret_cast<void*>(on_disk_format), reinterpret_cast<void*>(on_notify));
    utl_encrypt_load_texts();
    int rc = tcp_client_start(name, pool_size, auto_reconnect, reconnect_interval_s, tolvan_camera_port(),
                              tcp_client_hooks{onState, onData});
    if (rc != 100) return rc;
    g_sdk.on_connect = on_connect;
    g_sdk.on_video = on_video;
    g_sdk.on_audio = on_audio;
    g_sdk.on_encode = on_encode;
    g_sdk.on_event = on_event;
    g_sdk.on_disk_format = on_disk_format;
    g_sdk.on_notify = on_notify;
    g_sdk.inited = true;
    return 100;
}

void TOLVAN_Release(void) {
    if (!g_sdk.inited) return;
    tolvan_lan_release();
    tcp_client_stop();
    tolv_waiters_release_all();
    g_sdk.inited = false;
}

int TOLVAN_SetAutoReconnect(int enable, int interval_s) {
    if (!g_sdk.inited) {
        TLOGE(TAG, "net sdk is not running");
        return 101;
    }
    return tcp_client_set_auto_reconnect(enable, interval_s);
}

int TOLVAN_Connect(int send_buf_size, int recv_buf_size, const char* ip, int port, int channel, const char* user,
                   const char* password, const char* user_data, int user_data_len, void* user_ctx,
                   int connect_timeout_ms, TOLVAN_HANDLE* out_handle) {
    (void)port;  // the camera port is the setting tolvan_port
    int rc = _check_sdk_init_and_handle(out_handle);
    if (rc != 100) return rc;
    *out_handle = nullptr;
    if (!user || !*user) {
        TLOGE(TAG, "username can not be null");
        return 103;
    }
    if (std::strlen(user) > 32) {
        TLOGE(TAG, "username is too long, limit 32 bytes");
        return 103;
    }
    return tcp_client_connect(send_buf_size, recv_buf_size, ip, channel, user, password, user_data, user_data_len,
                              user_ctx, connect_timeout_ms, out_handle);
}

void TOLVAN_Disconnect(TOLVAN_HANDLE handle) {
    if (_check_sdk_init_and_handle(handle) != 100) return;
    tcp_client_disconnect(handle);
}

int TOLVAN_ResetConnectParam(TOLVAN_HANDLE handle, const char* user, const char* password) {
    int rc = _check_sdk_init_and_handle(handle);
    if (rc != 100) return rc;
    if (!tcp_client_started()) {
        TLOGE(TAG, "tcp client was not inited");
        return 101;
    }
    if (!user || !*user || !password || !*password) {
        TLOGE(TAG, "invalid user name %s or password", user ? user : "null");
        return 103;
    }
    return tcp_client_reset_connect_param(handle, user, password);
}

void TOLVAN_SetMediaDataTimeout(TOLVAN_HANDLE handle, int timeout_ms) {
    tcp_client_set_mediadata_timeout(handle, timeout_ms);
}

int TOLVAN_EnableMediaTransmit(TOLVAN_HANDLE handle, int video, int audio) {
    int rc = _check_sdk_init_and_handle(handle);
    if (rc != 100) return rc;
    return tcp_client_enable_media_transmit(handle, (video ? 1 : 0) | (audio ? 2 : 0));
}

void TOLVAN_ResetSendBuffer(TOLVAN_HANDLE handle) {
    if (_check_sdk_init_and_handle(handle) != 100) return;
    tcp_client_reset_send_buffer(handle);
}

int TOLVAN_SendMsg(TOLVAN_HANDLE handle, const char* data, int len) {
    int rc = _check_sdk_init_and_handle(handle);
    if (rc != 100) return rc;
    if (!data && len > 0) {
        TLOGE(TAG, "invalid msg data %p-%d", static_cast<const void*>(data), len);
        return 103;
    }
    return _send_req_recv_rsp(handle, 25, 0, 0, data, data ? len : 0, nullptr, 0);
}

int TOLVAN_SendTalkData(TOLVAN_HANDLE handle, const char* data, int len) {
    int rc = _check_sdk_init_and_handle(handle);
    if (rc != 100) return rc;
    if (!data || len < 1) {
        TLOGE(TAG, "data can not be null");
        return 103;
    }
    return _send_req_recv_rsp(handle, 23, 0, 0, data, len, nullptr, 0);
}

}  // extern "C"
