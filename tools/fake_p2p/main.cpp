// fake_p2p: a P2P server on 127.0.0.1 for demos.
//   fake_p2p --key HEX [--session KEY] [--seconds N]
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "fake_p2p.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

}  // namespace

int main(int argc, char** argv) {
    fake_p2p::FakeP2P::Config cfg;
    cfg.sessionKey = "demo-session";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--key") cfg.key = qerpc_peer::FromHex(next());
        else if (a == "--session") cfg.sessionKey = next();
        else if (a == "--seconds") cfg.lifetime = std::chrono::seconds(std::stoi(next()));
        else {
            std::fprintf(stderr, "usage: %s --key HEX [--session KEY] [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    fake_p2p::FakeP2P srv(cfg);
    std::string error;
    if (!srv.Start(error)) {
        std::fprintf(stderr, "fake_p2p: %s\n", error.c_str());
        return 1;
    }
    std::printf("fake_p2p listening on udp 127.0.0.1:%u\n", srv.Port());
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    auto until = std::chrono::steady_clock::now() + cfg.lifetime;
    while (!g_stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    srv.Stop();
    return 0;
}
