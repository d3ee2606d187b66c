// Datagrams from anyone into a connection in KCP mode, through the
// demultiplexer its receive loops use: "Qp" datagrams to the datagram
// reader and the routing, everything else to KCP.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "logs/qelog.h"
#include "qerpc/qeudp/server.h"
#include "qerpc/udpcliconn.h"

using namespace pellwin;

namespace {

qerpc::UDPCliConnPtr connection() {
    static qeudp::UDPServerPtr srv = [] {
        logs::DefaultLog()->SetLevel(logs::Level::Fatal);
        return qeudp::NewUDPServer("127.0.0.1", 0, -1).value();
    }();
    static qerpc::UDPCliConnPtr c = [] {
        // Toward the server's own port: what the connection sends comes back
        // to a socket nobody reads.
        auto v = srv->GetUDPConn(srv->LocalEndpoint()).value();
        auto conn = qerpc::MakeUDPCliConn(nullptr, qeudp::MakeClientConn(v, "", 15), 0).value();
        conn->KCPStart(121, qerpc::KcpSetting{});
        return conn;
    }();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto c = connection();
    std::vector<uint8_t> d(data, data + size);
    // Half the inputs that are not "Qp" datagrams get the conversation id,
    // so that KCP looks further than its first test.
    if (size >= 4 && (data[0] & 1) && !(data[0] == 'Q' && size > 1 && data[1] == 'p')) {
        d[0] = 0x79;
        d[1] = d[2] = d[3] = 0;
    }
    c->Demux(d.data(), d.size(), false);
    return 0;
}
