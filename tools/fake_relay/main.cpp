// fake_relay: a relay server on 127.0.0.1 for demos; step three follows the
// first step one after a second, bridging to the camera at --camera.
//   fake_relay --key HEX --camera PORT [--session KEY] [--did DID] [--seconds N]
#include <cstdio>
#include <string>
#include <thread>

#include "fake_relay.h"
#include "peer_proto.h"

int main(int argc, char** argv) {
    fake_relay::FakeRelay::Config cfg;
    cfg.sessionKey = "demo-relay-session";
    std::string did = "demo-camera";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--key") cfg.key = qerpc_peer::FromHex(next());
        else if (a == "--camera") cfg.cameraPort = static_cast<uint16_t>(std::stoi(next()));
        else if (a == "--session") cfg.sessionKey = next();
        else if (a == "--did") did = next();
        else if (a == "--seconds") cfg.lifetime = std::chrono::seconds(std::stoi(next()));
        else {
            std::fprintf(stderr, "usage: %s --key HEX --camera PORT [--session KEY] [--did DID] [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    fake_relay::FakeRelay srv(cfg);
    std::string error;
    if (!srv.Start(error)) {
        std::fprintf(stderr, "fake_relay: %s\n", error.c_str());
        return 1;
    }
    std::printf("fake_relay listening on tcp 127.0.0.1:%u\n", srv.Port());
    std::fflush(stdout);
    std::thread stepThree([&] {
        if (!srv.Peer().WaitFrames([](const std::vector<qerpc_peer::Frame>& f) {
                for (const auto& x : f)
                    if (x.cmdId == fake_relay::kStepOne) return true;
                return false;
            }, cfg.lifetime))
            return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string e;
        if (!srv.SendStepThree(did, 1, e)) std::fprintf(stderr, "fake_relay: %s\n", e.c_str());
    });
    qerpc_peer::RunUntilStopped(cfg.lifetime);
    srv.Stop();
    stepThree.join();
    return 0;
}
