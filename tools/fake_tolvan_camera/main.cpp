// fake_tolvan_camera: a Tolvan camera for demos and manual tests.
//   fake_tolvan_camera [--address A] [--port P] [--user U] [--password-file F]
//                      [--auth none|0|1|2|3] [--keepalive MS] [--stream FPS]
// Serves until interrupted. The password is read from a file so that it is
// not visible in the process list.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "fake_tolvan_camera.h"
#include "fake_media/media_source.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    fake_tolvan::FakeTolvanCamera::Config cfg;
    int fps = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--address") cfg.address = v;
        else if (k == "--port") cfg.port = std::stoi(v);
        else if (k == "--user") cfg.user = v;
        else if (k == "--password-file") {
            std::ifstream in(v);
            std::getline(in, cfg.password);
        } else if (k == "--auth") {
            using fake_tolvan::AuthMode;
            cfg.auth = v == "none" ? AuthMode::None : v == "0" ? AuthMode::Type0 : v == "2" ? AuthMode::Type2
                     : v == "3" ? AuthMode::Type3 : AuthMode::Type1;
        } else if (k == "--keepalive") cfg.keepalive_ms = std::stoi(v);
        else if (k == "--stream") fps = std::stoi(v);
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    fake_tolvan::FakeTolvanCamera cam(cfg);
    if (!cam.start()) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", cfg.address.c_str(), cfg.port);
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (fps > 0) cam.startVideoStream(fake_media::makeH264Frames(50, 640, 360), fps);
    std::printf("fake Tolvan camera on %s:%d\n", cfg.address.c_str(), cfg.port);
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cam.stop();
    return 0;
}
