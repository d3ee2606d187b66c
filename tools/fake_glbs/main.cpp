// fake_glbs: a directory service on 127.0.0.1 for demos, with one NAT server
// (type 8) and one P2P server (type 10) in its resource list.
//   fake_glbs --key HEX --client ID --secret S [--tcp] [--seconds N]
#include <cstdio>
#include <string>

#include "fake_glbs.h"
#include "peer_proto.h"

int main(int argc, char** argv) {
    fake_glbs::FakeGlbs::Config cfg;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--key") cfg.key = qerpc_peer::FromHex(next());
        else if (a == "--client") cfg.clientId = next();
        else if (a == "--secret") cfg.clientSecret = next();
        else if (a == "--tcp") cfg.proto = "tcp";
        else if (a == "--seconds") cfg.lifetime = std::chrono::seconds(std::stoi(next()));
        else {
            std::fprintf(stderr, "usage: %s --key HEX --client ID --secret S [--tcp] [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    for (int type : {8, 10}) {
        common::ResSrv s;
        s.set_res_srv(type);
        s.set_ipaddr("127.0.0.1");
        s.add_ports(type == 8 ? 7008 : 7010);
        cfg.srvs.push_back(s);
    }
    fake_glbs::FakeGlbs srv(cfg);
    std::string error;
    if (!srv.Start(error)) {
        std::fprintf(stderr, "fake_glbs: %s\n", error.c_str());
        return 1;
    }
    std::printf("fake_glbs listening on %s 127.0.0.1:%u\n", cfg.proto.c_str(), srv.Port());
    std::fflush(stdout);
    qerpc_peer::RunUntilStopped(cfg.lifetime);
    srv.Stop();
    return 0;
}
