// The streams service's received-message path over any input: byte 0 picks a
// connection without or with a session cipher, the rest is the message.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "streams_service_app/ss_node.h"
#include "streams_service_app/streams_service_app.h"
#include "utility/packet_aes.h"

namespace {

// Summing into a volatile keeps the reads from being optimised away, so a length reaching past the
// message shows up as a bad read under a memory checker.
void onmessage_raw(uint64_t, uint32_t, uint64_t, uint32_t, const uint8_t* data, uint32_t len, uint32_t) {
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < len; ++i) sum = static_cast<uint8_t>(sum + data[i]);
}
void onmessage_ex(uint64_t, uint32_t, uint64_t, uint8_t, uint8_t, uint8_t, const uint8_t* body, uint32_t len,
                  uint32_t) {
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < len; ++i) sum = static_cast<uint8_t>(sum + body[i]);
}

struct Connection {
    uint32_t node = 0;
    uint32_t conn = 0;
};

struct Connections {
    Connection plain;
    Connection ciphered;
    // The service is initialised before either connection is opened. Both are opened alike; only
    // the second then gets a session cipher, made from a fixed block so that runs repeat.
    Connections() {
        if (sservice_init() != 0) std::abort();
        ss_callbacks_s cbs{};
        cbs.onmessage_raw = onmessage_raw;
        cbs.onmessage_ex = onmessage_ex;
        plain = open(cbs);
        ciphered = open(cbs);
        const uint8_t iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        tree_node* node = sservice_find_node(ciphered.node);
        if (!sservice_set_session_cipher(node, packet_aes_create(iv))) std::abort();
        // Pairs with the lookup above, once the cipher is set; afterwards the connection is
        // addressed by its ids alone.
        tree_node_unref(node);
    }
    static Connection open(const ss_callbacks_s& cbs) {
        ss_param_s p{};
        p.transport = SS_TRANSPORT_UDP_CONN;
        p.ip = htonl(INADDR_LOOPBACK);
        p.port = 9;
        p.heartbeat_timeinterval = 3600;
        p.version = 0;
        Connection c;
        c.node = sservice_connect(&p, &cbs);
        tree_node* node = sservice_find_node(c.node);
        if (ss_client_of(node) == nullptr) std::abort();
        c.conn = static_cast<uint32_t>(ss_client_of(node)->conn.load());
        tree_node_unref(node);
        return c;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and kept for the whole process, so the ids are reused and whatever
    // one input changes in a connection is still there for the next.
    static Connections connections;
    if (size < 1) return 0;
    const Connection& c = data[0] % 2 == 0 ? connections.plain : connections.ciphered;
    std::vector<char> message(data + 1, data + size);
    // data() of an empty vector may be null; reserving a byte gives a message of length 0 a real
    // pointer.
    if (message.empty()) message.reserve(1);
    sservice_onmessage(0, c.conn, c.node, 0, message.data(), static_cast<uint32_t>(message.size()), 2);
    return 0;
}
