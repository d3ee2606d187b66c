// A fake Drevik camera for demos: listens until interrupted and prints the
// operations it receives (never their contents). Keys come from the file
// named by OSTREL_SETTINGS_FILE.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fake_drevik_camera/camera.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    std::string ip = "127.0.0.1";
    int port = 9101;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--ip") == 0) {
            ip = argv[i + 1];
        } else if (std::strcmp(argv[i], "--port") == 0) {
            port = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: %s [--ip 127.0.0.N] [--port N]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        fake_drevik::Camera camera(ip, static_cast<uint16_t>(port));
        std::printf("fake camera on %s:%u\n", ip.c_str(), camera.port());
        std::fflush(stdout);
        size_t shown = 0;
        while (g_stop == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto ops = camera.operations();
            for (; shown < ops.size(); ++shown) std::printf("operation %s\n", ops[shown].c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
