// fake_agent: the local agent's HTTP API and session WebSocket for demos
// and manual tests.
//   fake_agent [--address A] [--port P]
// The API token is taken from PELLWIN_API_TOKEN, as the agent takes it
// (never from the command line). Serves until interrupted.
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "fake_agent.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    auto cfg = fake_agent::FakeAgent::Config::fromEnvironment();
    cfg.port = 5443;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--address") cfg.address = v;
        else if (k == "--port") cfg.port = std::stoi(v);
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    fake_agent::FakeAgent agent(cfg);
    if (!agent.start()) return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("fake agent on %s:%d\n", cfg.address.c_str(), agent.port());
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    agent.stop();
    return 0;
}
