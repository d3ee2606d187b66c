#pragma once
// TCP client of the Tolvan library: connection records, their threads, the
// send path and the per-connection settings.
#include <cstdint>

#include "tolvan_sdk.h"

namespace tolvan {

struct tolv_rua_s;

// How the client reports to the layer above; both run on a connection's main thread.
struct tcp_client_hooks {
    void (*on_state)(tolv_rua_s* rua, int state, void* user);
    // Returns the major number of a valid message, 255 for an invalid one.
    int (*on_data)(tolv_rua_s* rua, uint8_t* msg, int len, void* user);
};

int tcp_client_start(const char* name, int pool_size, int auto_reconnect, int interval_s, int port,
                     tcp_client_hooks hooks);
// Ends connections still open (state 6), waits for every connection thread, frees the pool.
void tcp_client_stop();
bool tcp_client_started();
int tcp_client_set_auto_reconnect(int enable, int interval_s);

int tcp_client_connect(int send_buf_size, int recv_buf_size, const char* ip, int channel, const char* user,
                       const char* pwd, const char* user_data, int user_data_len, void* user_ctx,
                       int connect_timeout_ms, void** out_handle);

// Queues one data frame; sets head->length to body_len.
int tcp_client_send_data(void* handle, tolv_msg_head_s* head, const void* body, int body_len);
int tcp_client_send_internal_cmd(tolv_rua_s* rua, uint16_t value);
int tcp_client_enable_media_transmit(void* handle, int mask);
int tcp_client_set_mediadata_timeout(void* handle, int timeout_ms);
int tcp_client_reset_connect_param(void* handle, const char* user, const char* pwd);
int tcp_client_reset_send_buffer(void* handle);
int tcp_client_disconnect(void* handle);

}  // namespace tolvan
