// fake_qemq_broker: a message-queue broker on 127.0.0.1 for demos.
//   fake_qemq_broker --key HEX --account A --password P [--udp] [--codes 201,0] [--hb N] [--seconds N]
#include <cstdio>
#include <sstream>
#include <string>

#include "fake_qemq_broker.h"
#include "peer_proto.h"

int main(int argc, char** argv) {
    fake_qemq_broker::FakeQemqBroker::Config cfg;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--key") cfg.key = qerpc_peer::FromHex(next());
        else if (a == "--account") cfg.account = next();
        else if (a == "--password") cfg.password = next();
        else if (a == "--udp") cfg.proto = "udp";
        else if (a == "--hb") cfg.hbInterval = static_cast<uint32_t>(std::stoul(next()));
        else if (a == "--seconds") cfg.lifetime = std::chrono::seconds(std::stoi(next()));
        else if (a == "--codes") {
            cfg.connectCodes.clear();
            std::stringstream in(next());
            for (std::string c; std::getline(in, c, ',');) cfg.connectCodes.push_back(std::stoull(c));
        } else {
            std::fprintf(stderr, "usage: %s --key HEX --account A --password P [--udp] [--codes 201,0] [--hb N] [--seconds N]\n",
                         argv[0]);
            return 2;
        }
    }
    fake_qemq_broker::FakeQemqBroker srv(cfg);
    std::string error;
    if (!srv.Start(error)) {
        std::fprintf(stderr, "fake_qemq_broker: %s\n", error.c_str());
        return 1;
    }
    std::printf("fake_qemq_broker listening on %s 127.0.0.1:%u\n", cfg.proto.c_str(), srv.Port());
    std::fflush(stdout);
    qerpc_peer::RunUntilStopped(cfg.lifetime);
    srv.Stop();
    return 0;
}
