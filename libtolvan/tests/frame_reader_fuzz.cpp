// The main thread's frame reader fed through a socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "common/utl_log.h"
#include "tcp_client/tcp_client_internal.h"
#include "tolvan_sdk.h"
#include "tolvan_sdk/tolv_msg.h"
#include "utl_thread/utl_thread.h"

namespace {
void quiet(const char*, void*) {}
int onData(tolvan::tolv_rua_s* rua, uint8_t* msg, int len, void* user) {
    return tolvan::_func_recv_data_callback(rua, msg, len, user);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tolvan::utl_log_set_sink(quiet, nullptr);
    tolvan::tcp_client().hooks.on_data = onData;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    int sz = 1 << 20;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &sz, sizeof(sz));
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &sz, sizeof(sz));
    size_t off = 0;
    while (off < size) {
        ssize_t n = write(sv[1], data + off, size - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    shutdown(sv[1], SHUT_WR);

    tolvan::tolv_rua_s rua;
    rua.sock = sv[0];
    rua.state = 1;
    rua.media_mask = size > 0 ? data[0] & 3 : 0;
    rua.recv_buf_size = 4096;
    rua.recv_buf.assign(4097, 0);
    int64_t now = tolvan::utl_tick_ms();
    tolvan::tolv_recv_clock clock{now, now};
    // The peer has closed after the input: reading ends with state 8 at the latest.
    for (int i = 0; i < 100000 && tolvan::_tcp_recv_frame(&rua, clock) == tolvan::TOLV_RECV_GO_ON; ++i) {
    }
    close(sv[0]);
    close(sv[1]);
    return 0;
}
