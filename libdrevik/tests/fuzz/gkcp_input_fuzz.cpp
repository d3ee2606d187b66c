// Datagrams from the camera into the streams service's KCP face, cut from the
// input by a length byte; a flag byte lets most carry our conv. Between
// datagrams the block is clocked, read (also to a callback) and written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "streams_service/streamkcp/gkcp.h"

namespace {
int drop_output(const char*, int, gkcp_cb*, void*) { return 0; }
void drop_data(void*, const char*, uint32_t) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t kConv = 0;
    gkcp_cb* kcp = gkcp_create(kConv, nullptr);
    gkcp_setoutput(kcp, drop_output);
    gkcp_wndsize(kcp, 1024, 1024);
    gkcp_nodelay(kcp, 1, 20, 2, 1);
    uint32_t now = 0;
    char out[4096];
    std::vector<char> dgram;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t flags = data[at];
        size_t len = data[at + 1];
        if (flags & 0x80) len += 256;
        at += 2;
        if (len > size - at) len = size - at;
        dgram.assign(data + at, data + at + len);
        at += len;
        if ((flags & 0x01) && dgram.size() >= 4) std::memset(dgram.data(), 0, 4);
        gkcp_input(kcp, dgram.data(), static_cast<long>(dgram.size()));
        if (flags & 0x02) {
            const char* bufs[] = {dgram.data(), dgram.data()};
            const uint32_t lens[] = {static_cast<uint32_t>(dgram.size()), static_cast<uint32_t>(dgram.size() / 2)};
            gkcp_send_ext(kcp, bufs, lens, 2, static_cast<int>(dgram.size() * 3 / 2), now, 1000);
        }
        now += ((flags >> 2) & 0x1F) * 23u + 1u;
        gkcp_update(kcp, now);
        if (flags & 0x40)
            while (gkcp_get_recvdata(kcp, nullptr, drop_data) >= 0) {
            }
        else
            while (gkcp_recv(kcp, out, sizeof out) >= 0) {
            }
        gkcp_is_old_segment(kcp, now);
        gkcp_check(kcp, now);
    }
    gkcp_release(kcp);
    return 0;
}
