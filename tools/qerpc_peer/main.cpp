// qerpc_peer: a qerpc peer on 127.0.0.1 for demos.
//   qerpc_peer --key HEX [--proto tcp|tls|udp] [--kcp] [--port N]
//              [--cert F --certkey F] [--no-hb-echo] [--seconds N]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "qerpc_peer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

}  // namespace

int main(int argc, char** argv) {
    qerpc_peer::QerpcPeer::Config cfg;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--key") cfg.key = qerpc_peer::FromHex(next());
        else if (a == "--proto") cfg.proto = next();
        else if (a == "--port") cfg.port = static_cast<uint16_t>(std::stoi(next()));
        else if (a == "--cert") cfg.tls.certFile = next();
        else if (a == "--certkey") cfg.tls.keyFile = next();
        else if (a == "--no-hb-echo") cfg.echoHeartbeats = false;
        else if (a == "--kcp") cfg.kcp = true;
        else if (a == "--seconds") cfg.lifetime = std::chrono::seconds(std::stoi(next()));
        else {
            std::fprintf(stderr, "usage: %s --key HEX [--proto tcp|tls|udp] [--kcp] [--port N] "
                                 "[--cert F --certkey F] [--no-hb-echo] [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    qerpc_peer::QerpcPeer peer(cfg);
    std::string error;
    if (!peer.Start(error)) {
        std::fprintf(stderr, "qerpc_peer: %s\n", error.c_str());
        return 1;
    }
    std::printf("qerpc_peer listening on 127.0.0.1:%u (%s)\n", peer.Port(), cfg.proto.c_str());
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    auto until = std::chrono::steady_clock::now() + cfg.lifetime;
    while (!g_stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer.Stop();
    return 0;
}
