// fake_drevik_sadp: the search side of the fake Drevik camera. It
// answers searches, configuration and activation requests on one
// interface until SIGINT or SIGTERM, and prints one line per message.
//
//   fake_drevik_sadp --iface NAME [--no-udp] [--no-raw] [--search-json TEXT]
//                      [--result N] [--port N]
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_sadp_device.h"
#include "ostrel/settings.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

int usage() {
    std::fprintf(stderr,
                 "usage: fake_drevik_sadp --iface NAME [--no-udp] [--no-raw] [--search-json TEXT] "
                 "[--result N] [--port N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fake_drevik::SadpDeviceOptions options;
    // The search port the library broadcasts to, from the same settings.
    const long long port = ostrel::settings::integer("drevik_sadp_search_port");
    if (port > 0 && port <= 65535) options.searchPort = static_cast<uint16_t>(port);
    std::string json = "{\"DeviceModel2\":\"fake\"}";
    long result = 100;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--iface" && hasValue) options.iface = argv[++i];
        else if (arg == "--no-udp") options.udp = false;
        else if (arg == "--no-raw") options.raw = false;
        else if (arg == "--search-json" && hasValue) json = argv[++i];
        else if (arg == "--result" && hasValue) result = std::strtol(argv[++i], nullptr, 0);
        else if (arg == "--port" && hasValue) options.searchPort = static_cast<uint16_t>(std::atoi(argv[++i]));
        else return usage();
    }
    if (options.iface.empty()) return usage();

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    fake_drevik::FakeSadpDevice device(options);
    device.setSearchAnswer(true, json);
    device.setReplyResult(static_cast<uint32_t>(result));
    std::string error;
    if (!device.start(&error)) {
        std::fprintf(stderr, "fake_drevik_sadp: %s\n", error.c_str());
        return 1;
    }
    std::printf("fake_drevik_sadp: ready on %s\n", options.iface.c_str());
    std::fflush(stdout);
    size_t printed = 0;
    while (!g_stop) {
        usleep(50 * 1000);
        auto all = device.received();
        for (; printed < all.size(); ++printed) {
            const auto& r = all[printed];
            std::printf("%s cmd=0x%08x len=%zu\n", r.transport == fake_drevik::SadpTransport::Udp ? "udp" : "raw",
                        r.headerDecoded ? r.header.command : 0u, r.bytes.size());
        }
        std::fflush(stdout);
    }
    device.stop();
    return 0;
}
