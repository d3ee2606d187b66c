// fake_tolvan_camera: a Tolvan camera for demos and manual tests.
//   fake_tolvan_camera [--address A] [--port P] [--user U] [--password-file F]
//                      [--auth none|0|1|2|3] [--keepalive MS] [--stream FPS]
//                      [--serial S]
// Serves until interrupted. The password is read from a file so that it is
// not visible in the process list. The serial number is the one its ready
// line reports.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "fake_tolvan_camera.h"
#include "fake_media/media_source.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

bool parseNumber(const std::string& text, long low, long high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--address A] [--port P] [--user U] [--password-file F] [--auth none|0|1|2|3]\n"
                 "          [--keepalive MS] [--stream FPS] [--serial S]\n",
                 program);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    fake_tolvan::FakeTolvanCamera::Config cfg;
    int fps = 0;
    std::string serial;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return usage(argv[0]);
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--address") cfg.address = v;
        else if (k == "--port") {
            if (!parseNumber(v, 0, 65535, cfg.port)) return usage(argv[0]);
        } else if (k == "--user") cfg.user = v;
        else if (k == "--password-file") {
            std::ifstream in(v);
            if (!in || !std::getline(in, cfg.password)) {
                std::fprintf(stderr, "cannot read the password file %s\n", v.c_str());
                return 2;
            }
        } else if (k == "--auth") {
            using fake_tolvan::AuthMode;
            if (v == "none") cfg.auth = AuthMode::None;
            else if (v == "0") cfg.auth = AuthMode::Type0;
            else if (v == "1") cfg.auth = AuthMode::Type1;
            else if (v == "2") cfg.auth = AuthMode::Type2;
            else if (v == "3") cfg.auth = AuthMode::Type3;
            else return usage(argv[0]);
        } else if (k == "--keepalive") {
            if (!parseNumber(v, 0, 3600000, cfg.keepalive_ms)) return usage(argv[0]);
        } else if (k == "--stream") {
            if (!parseNumber(v, 1, 120, fps)) return usage(argv[0]);
        } else if (k == "--serial" && !v.empty()) serial = v;
        else return usage(argv[0]);
    }
    fake_tolvan::FakeTolvanCamera cam(cfg);
    if (!cam.start()) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", cfg.address.c_str(), cfg.port);
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (fps > 0) cam.startVideoStream(fake_media::makeH264Frames(50, 640, 360), fps);
    if (serial.empty()) std::printf("fake Tolvan camera on %s:%d\n", cfg.address.c_str(), cam.port());
    else std::printf("fake Tolvan camera on %s:%d serial %s\n", cfg.address.c_str(), cam.port(), serial.c_str());
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cam.stop();
    return 0;
}
