// udp_lossy_relay: a lossy datagram relay on 127.0.0.1 for demos.
//   udp_lossy_relay --target PORT [--port N] [--loss SHARE] [--reorder SHARE]
//                   [--seed N] [--seconds N]
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "lossy_relay.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

}  // namespace

int main(int argc, char** argv) {
    udp_lossy_relay::LossyRelay::Config cfg;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--target") cfg.target = static_cast<uint16_t>(std::stoi(next()));
        else if (a == "--port") cfg.port = static_cast<uint16_t>(std::stoi(next()));
        else if (a == "--loss") cfg.loss = std::stod(next());
        else if (a == "--reorder") cfg.reorder = std::stod(next());
        else if (a == "--seed") cfg.seed = static_cast<uint32_t>(std::stoul(next()));
        else if (a == "--seconds") cfg.lifetime = std::chrono::seconds(std::stoi(next()));
        else {
            std::fprintf(stderr, "usage: %s --target PORT [--port N] [--loss SHARE] [--reorder SHARE] [--seed N] "
                                 "[--seconds N]\n", argv[0]);
            return 2;
        }
    }
    if (cfg.target == 0) {
        std::fprintf(stderr, "udp_lossy_relay: --target is needed\n");
        return 2;
    }
    udp_lossy_relay::LossyRelay relay(cfg);
    std::string error;
    if (!relay.Start(error)) {
        std::fprintf(stderr, "udp_lossy_relay: %s\n", error.c_str());
        return 1;
    }
    std::printf("udp_lossy_relay on 127.0.0.1:%u -> 127.0.0.1:%u, loss %.3f\n", relay.Port(), cfg.target, cfg.loss);
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    auto until = std::chrono::steady_clock::now() + cfg.lifetime;
    while (!g_stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    relay.Stop();
    auto s = relay.GetStats();
    std::printf("forwarded %llu, dropped %llu, reordered %llu\n", static_cast<unsigned long long>(s.forwarded),
                static_cast<unsigned long long>(s.dropped), static_cast<unsigned long long>(s.reordered));
    return 0;
}
