// Control texts over any input, on client and service connections, plain and
// under a session cipher: byte 0 picks the connection (bit 0 a service
// connection, with bit 3 the one that has logged in) and whether the rest is
// encrypted first (so the parser behind the decryption is reached too).
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_drevik_camera/peer_link.h"
#include "fake_drevik_camera/service_codec.h"
#include "streams_service_app/ss_node.h"
#include "streams_service_app/streams_service_app.h"
#include "system/platform_system.h"
#include "testsupport/wait.h"
#include "utility/packet_aes.h"

namespace {

int any_node(tree_node*, void*) { return 1; }
int other_node(tree_node* node, void* known) { return node != known ? 1 : 0; }

uint32_t accept_all(uint64_t, uint32_t, uint64_t, const char*, const char*, uint32_t, const uint8_t*, uint32_t) {
    return 1;
}

struct Setup {
    tree_node* client = nullptr;
    tree_node* service = nullptr;
    tree_node* accepted = nullptr;
    tree_node* logged_in = nullptr;
    packet_aes_ctx* cipher = nullptr;
    fake_drevik::PeerLink* peer = nullptr;
    fake_drevik::PeerLink* second = nullptr;

    // A connection of a peer that has sent one handshake, with a reference.
    tree_node* accept(fake_drevik::PeerLink* link, uint16_t port, tree_node* known) {
        link->setRemote(htonl(INADDR_LOOPBACK), port);
        link->useKcp(0);
        link->send(fake_drevik::encodeControl("{\"operation\":\"handshake\"}", nullptr));
        tree_node* found = nullptr;
        ostrel::testsupport::waitUntil(
            [&] {
                found = known == nullptr ? tree_find_below(service, any_node, nullptr)
                                         : tree_find_below(service, other_node, known);
                return found != nullptr;
            },
            2000, 4);
        if (found == nullptr) std::abort();
        return found;
    }

    // Logs the connection in through the dispatcher, as a peer would.
    void logIn(tree_node* conn) {
        char key[PACKET_AES_KEY_TEXT_LEN + 1] = {0};
        char user[PACKET_AES_WORK_SIZE] = {0};
        char password[PACKET_AES_WORK_SIZE] = {0};
        if (getencrypt_user_pass(key, "u", "p", user, password, PACKET_AES_WORK_SIZE) != 0) std::abort();
        const std::string text = std::string("{\"operation\":\"login\", \"param\":{\"user\":\"") + user +
                                 "\", \"password\":\"" + password + "\", \"encryptionkey\":\"" + key + "\"}}";
        cmdframe_deal(service, conn, nullptr, reinterpret_cast<const uint8_t*>(text.c_str()),
                      static_cast<uint32_t>(text.size() + 1));
        if (ss_serviceconn_of(conn) == nullptr || ss_serviceconn_of(conn)->logged_in.load() == 0) std::abort();
    }

    Setup() {
        if (sservice_init() != 0) std::abort();
        ss_callbacks_s cbs{};
        cbs.oncheckauth = accept_all;
        ss_param_s p{};
        p.transport = SS_TRANSPORT_UDP_CONN;
        p.ip = htonl(INADDR_LOOPBACK);
        p.port = 9;
        p.heartbeat_timeinterval = 3600;
        p.version = 2;
        std::strcpy(p.user, "u");
        std::strcpy(p.password, "p");
        client = sservice_find_node(sservice_connect(&p, &cbs));
        ss_service_param_s s{};
        s.transport = SS_TRANSPORT_UDP;
        peer = new fake_drevik::PeerLink();
        s.port = static_cast<uint16_t>(peer->port() + 1);
        for (int attempt = 0; attempt < 50 && service == nullptr; ++attempt, ++s.port)
            service = sservice_find_node(sservice_create(&s, &cbs));
        if (client == nullptr || service == nullptr) std::abort();
        const uint16_t port = static_cast<uint16_t>(s.port - 1);
        accepted = accept(peer, port, nullptr);  // keeps its reference
        second = new fake_drevik::PeerLink();
        logged_in = accept(second, port, accepted);
        logIn(logged_in);
        // Held for the whole run: closing only marks, so nothing is freed under us.
        const uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
        cipher = packet_aes_create(iv);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 1) return 0;
    const bool on_service = (data[0] & 1) != 0;
    const bool encrypted = (data[0] & 2) != 0;
    tree_node* conn = !on_service ? setup.client : (data[0] & 8) != 0 ? setup.logged_in : setup.accepted;
    tree_node* service = on_service ? setup.service : nullptr;
    const uint8_t* text = data + 1;
    uint32_t len = static_cast<uint32_t>(size - 1);
    uint8_t* sealed = nullptr;
    if (encrypted) {
        uint32_t sealed_len = 0;
        sealed = packet_aes_encrypt(setup.cipher, text, len, &sealed_len);
        if (sealed == nullptr) return 0;
        text = sealed;
        len = sealed_len;
    }
    cmdframe_deal(service, conn, encrypted || (data[0] & 4) != 0 ? setup.cipher : nullptr, text, len);
    ssystem_free(sealed);
    return 0;
}
