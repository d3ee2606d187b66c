// The fake ONVIF camera as a program, for demos and trying the client by hand:
//   fake_onvif_camera [--address A] [--port P] [--user U] [--password P]
//                     [--digest] [--rtsp URL] [--discovery ADDRESS]
// Prints the HTTP port on the first line and runs until standard input closes.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "fake_onvif_camera.h"
#include "fake_onvif_discovery.h"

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
        else if (arg == "--port") config.port = static_cast<uint16_t>(std::stoi(value()));
        else if (arg == "--user") config.user = value();
        else if (arg == "--password") config.password = value();
        else if (arg == "--digest") config.digest.enabled = true;
        else if (arg == "--rtsp") config.rtspUri = value();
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
    std::cout << camera.port() << std::endl;
    char buf[256];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
    return 0;
}
