#pragma once
// A directory service on 127.0.0.1 for tests, over udp or tcp. It answers
// GetServersByUser (602) and GetConnServersByUser (604) from configured
// lists, only when the request carries the configured client id and its
// signature (MD5 of the client secret and the decimal req_time); otherwise
// with the code kRefused and no payload.
#include <chrono>
#include <string>
#include <vector>

#include "base/glbs/GetConnServersByUser.pb.h"
#include "base/glbs/GetServersByUser.pb.h"
#include "qerpc_peer.h"

namespace fake_glbs {

constexpr uint64_t kServersByUser = 602;
constexpr uint64_t kConnServersByUser = 604;
constexpr uint64_t kRefused = 403;

class FakeGlbs {
public:
    struct Config {
        std::string proto = "udp";  // udp or tcp
        uint16_t port = 0;                   // 0: any free port
        std::string bindAddr = "127.0.0.1";  // udp only: the address to listen on
        qerpc_peer::Bytes key;
        std::string clientId;
        std::string clientSecret;
        std::vector<common::ResSrv> srvs;                      // 602's answer
        std::vector<GetConnServersByUser::Conninfo> conns;     // 604: those asked for
        std::chrono::seconds lifetime{120};
    };

    explicit FakeGlbs(Config cfg);
    bool Start(std::string& error) { return peer_.Start(error); }
    void Stop() { peer_.Stop(); }
    uint16_t Port() const { return peer_.Port(); }
    qerpc_peer::QerpcPeer& Peer() { return peer_; }

private:
    qerpc_peer::QerpcPeer peer_;
};

}  // namespace fake_glbs
