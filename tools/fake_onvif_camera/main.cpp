// The fake ONVIF camera as a program, for demos and trying the client by hand:
//   fake_onvif_camera [--address A] [--port P] [--user U] [--password-file F]
//                     [--digest] [--rtsp URL | --rtsp-base URL] [--discovery ADDRESS]
// Prints the HTTP port on the first line and runs until standard input closes
// or SIGTERM. The password is read from the first line of a file, so that it
// is not visible in the process list.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "fake_onvif_camera.h"
#include "fake_onvif_discovery.h"

namespace {

bool readPassword(const std::string& path, std::string& password) {
    std::ifstream in(path);
    return in && static_cast<bool>(std::getline(in, password));
}

bool parsePort(const std::string& text, uint16_t& port) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    fake_onvif::FakeOnvifCamera::Config config;
    std::string discoveryAddress;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--address") config.address = value();
        else if (arg == "--port") {
            if (!parsePort(value(), config.port)) {
                std::cerr << "--port needs a number from 0 to 65535\n";
                return 2;
            }
        }
        else if (arg == "--user") config.user = value();
        else if (arg == "--password-file") {
            const std::string path = value();
            if (!readPassword(path, config.password)) {
                std::cerr << "cannot read the password file " << path << "\n";
                return 2;
            }
        }
        else if (arg == "--digest") config.digest.enabled = true;
        else if (arg == "--rtsp") config.rtspUri = value();
        else if (arg == "--rtsp-base") config.rtspBase = value();
        else if (arg == "--discovery") discoveryAddress = value();
        else {
            std::cerr << "unknown option " << arg << "\n";
            return 2;
        }
    }
    fake_onvif::FakeOnvifCamera camera(config);
    if (!camera.start()) {
        std::cerr << "cannot listen on " << config.address << "\n";
        return 1;
    }
    std::unique_ptr<fake_onvif::FakeOnvifDiscovery> discovery;
    if (!discoveryAddress.empty()) {
        fake_onvif::DiscoveryScript script;
        script.xaddrs = {camera.deviceServiceUrl()};
        discovery = std::make_unique<fake_onvif::FakeOnvifDiscovery>(discoveryAddress, script);
        std::string why;
        if (!discovery->start(&why)) {
            std::cerr << "discovery: " << why << "\n";
            return 1;
        }
    }
    // SIGTERM ends the read below like a closed input does; the camera stops
    // on the way out.
    struct sigaction ignore = {};
    ignore.sa_handler = [](int) {};
    sigaction(SIGTERM, &ignore, nullptr);
    std::cout << camera.port() << std::endl;
    char buf[256];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
    return 0;
}
