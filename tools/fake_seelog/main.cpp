// fake_seelog: a remote log server on 127.0.0.1 for demos.
//   fake_seelog --key HEX [--port N] [--silent] [--code N] [--seconds N]
#include <cstdio>
#include <string>

#include "fake_seelog.h"
#include "peer_proto.h"

int main(int argc, char** argv) {
    fake_seelog::FakeSeelog::Config cfg;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--key") cfg.key = qerpc_peer::FromHex(next());
        else if (a == "--port") cfg.port = static_cast<uint16_t>(std::stoi(next()));
        else if (a == "--silent") cfg.silent = true;
        else if (a == "--code") cfg.code = std::stoull(next());
        else if (a == "--seconds") cfg.lifetime = std::chrono::seconds(std::stoi(next()));
        else {
            std::fprintf(stderr, "usage: %s --key HEX [--port N] [--silent] [--code N] [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    fake_seelog::FakeSeelog srv(cfg);
    std::string error;
    if (!srv.Start(error)) {
        std::fprintf(stderr, "fake_seelog: %s\n", error.c_str());
        return 1;
    }
    std::printf("fake_seelog listening on udp 127.0.0.1:%u\n", srv.Port());
    std::fflush(stdout);
    qerpc_peer::RunUntilStopped(cfg.lifetime);
    srv.Stop();
    return 0;
}
