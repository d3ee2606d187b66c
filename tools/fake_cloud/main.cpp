// fake_cloud: the cloud account service for demos and manual tests.
//   fake_cloud [--address A] [--port P] [--ca-file F] [--accounts F]
// The client id and signing secret are read from FAKE_CLOUD_CLIENT_ID and
// FAKE_CLOUD_SIGN_KEY (never the command line); an accounts file holds
// "login password user-id" lines. Serves until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fake_cloud.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
}  // namespace

int main(int argc, char** argv) {
    fake_cloud::FakeCloud::Config cfg;
    cfg.port = 6443;
    cfg.clientId = env("FAKE_CLOUD_CLIENT_ID");
    cfg.signKey = env("FAKE_CLOUD_SIGN_KEY");
    std::string accounts;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--address") cfg.address = v;
        else if (k == "--port") cfg.port = std::stoi(v);
        else if (k == "--ca-file") cfg.caFile = v;
        else if (k == "--accounts") accounts = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    fake_cloud::FakeCloud cloud(cfg);
    if (!accounts.empty()) {
        std::ifstream in(accounts);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string login, password, user;
            if (fields >> login >> password >> user) cloud.addAccount(login, password, user);
        }
    }
    if (!cloud.start()) return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("fake cloud on %s, CA in %s\n", cloud.baseUrl().c_str(), cloud.caFile().c_str());
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cloud.stop();
    return 0;
}
