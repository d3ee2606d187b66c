// Datagrams from the peer into the agent's KCP face. The input is cut into
// datagrams by a length byte; a flag byte lets most of them carry our conv,
// so the parser gets past the first check. Between datagrams the block is
// clocked, read and written, so acknowledgements meet real segments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qerpc/ikcp/ikcp.h"

using namespace pellwin::ikcp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t kConv = 0x31323334;
    Ikcpcb* kcp = Ikcp_create(kConv, nullptr);
    size_t sent = 0;
    kcp->Output = [&sent](const uint8_t*, int n, Ikcpcb*, void*) {
        sent += static_cast<size_t>(n);
        return n;
    };
    Ikcp_nodelay(kcp, 1, 10, 2, 0);
    uint32_t now = 0;
    uint8_t out[4096];
    std::vector<uint8_t> dgram;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t flags = data[at];
        size_t len = data[at + 1];
        if (flags & 0x80) len += 256;  // room for datagrams of several segments
        at += 2;
        if (len > size - at) len = size - at;
        dgram.assign(data + at, data + at + len);
        at += len;
        if ((flags & 0x01) && dgram.size() >= 4) std::memcpy(dgram.data(), &kConv, 4);
        Ikcp_input(kcp, dgram.data(), static_cast<long>(dgram.size()));
        if (flags & 0x02) Ikcp_send(kcp, dgram.data(), static_cast<int>(dgram.size()));
        now += (flags >> 2) & 0x1F ? ((flags >> 2) & 0x1F) * 37u : 1u;
        Ikcp_update(kcp, now);
        int n;
        while ((n = Ikcp_recv(kcp, out, (flags & 0x40) ? -static_cast<int>(sizeof out) : static_cast<int>(sizeof out))) >= 0)
            if (flags & 0x40) break;  // a peek leaves the message; stop rather than loop
        Ikcp_peeksize(kcp);
    }
    Ikcp_release(kcp);
    return 0;
}
