// The UDP transport's datagram dispatch over any input: byte 0 picks the
// endpoint (a plain client, a KCP client, a listener) and the source, the
// rest is the datagram.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "streams_service/ss_param.h"
#include "streams_service/udp/udpservice.h"

namespace {

const uint16_t kCameraPort = 9;  // nothing listens; the transport only answers

void onopen(uint64_t, uint32_t, uint64_t) {}
void onmessage(uint64_t, uint32_t, uint64_t, uint32_t, char* data, uint32_t size, uint32_t) {
    // Touch every byte: a message must lie inside what arrived.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(data[i]));
}

struct Endpoints {
    uint32_t plain = 0;
    uint32_t kcp = 0;
    uint32_t listener = 0;
    Endpoints() {
        if (udp_service_init() != 0) std::abort();
        ss_wrap_callbacks_s cbs{};
        cbs.onopen = onopen;
        cbs.onmessage = onmessage;
        ss_param_s p{};
        p.transport = SS_TRANSPORT_UDP_CONN;
        p.ip = htonl(INADDR_LOOPBACK);
        p.port = kCameraPort;
        p.version = 0;
        plain = udp_service_create(0, &p, &cbs);
        p.version = 2;
        kcp = udp_service_create(0, &p, &cbs);
        ss_service_param_s s{};
        s.transport = SS_TRANSPORT_UDP;
        s.port = 0;  // any free port: datagrams come through the dispatch here
        listener = udp_service_create(1, &s, &cbs);
        if (plain == 0 || kcp == 0 || listener == 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Endpoints endpoints;
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const uint32_t target = pick % 3 == 0 ? endpoints.plain : pick % 3 == 1 ? endpoints.kcp : endpoints.listener;
    // A few sources only, so the listener's peers stay few; some are foreign.
    const uint16_t port = static_cast<uint16_t>(kCameraPort + (pick >> 6));
    std::vector<char> datagram(data + 1, data + size);
    datagram.push_back(0);  // the receive buffer keeps room for a terminator
    udp_recvdata_dealdata(target, datagram.data(), static_cast<uint32_t>(size - 1), htonl(INADDR_LOOPBACK), port);
    return 0;
}
