// fake_nat: two NAT servers on 127.0.0.1 for demos.
//   fake_nat --key HEX [--upnp N] [--seconds N]
#include <cstdio>
#include <string>

#include "fake_nat.h"
#include "peer_proto.h"

int main(int argc, char** argv) {
    fake_nat::FakeNat::Config cfg;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i past the value it takes, so the loop does not read that value as an option.
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--key") cfg.key = qerpc_peer::FromHex(next());
        else if (a == "--upnp") cfg.upnp = std::stoi(next());
        else if (a == "--seconds") cfg.lifetime = std::chrono::seconds(std::stoi(next()));
        else {
            std::fprintf(stderr, "usage: %s --key HEX [--upnp N] [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    // The constructor takes its own copy, so cfg.lifetime can still be used below.
    fake_nat::FakeNat srv(cfg);
    std::string error;
    if (!srv.Start(error)) {
        std::fprintf(stderr, "fake_nat: %s\n", error.c_str());
        return 1;
    }
    std::printf("fake_nat listening on udp 127.0.0.1:%u and 127.0.0.1:%u\n", srv.Port(), srv.SecondPort());
    // Output to a pipe is buffered in blocks; without the flush a program waiting for the ports
    // would not see them while the servers run.
    std::fflush(stdout);
    qerpc_peer::RunUntilStopped(cfg.lifetime);
    srv.Stop();
    return 0;
}
