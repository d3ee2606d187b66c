// fake_agent: the local agent's HTTP API and session WebSocket for demos
// and manual tests, and the program the client's agent supervision starts
// in place of the real agent.
//   fake_agent [--address A] [--port P]
//   fake_agent -c <service.json>
// With -c the address and port are the first "http://" listener of the
// configuration's "listen" list, as the agent reads them. Beside that file:
//   <file>.control  read every 100 ms: "exit N" ends with code N, "drop-ws"
//                   closes every WebSocket (once), "no-listen" (read at
//                   start) runs without opening the port
//   <file>.records  one line per request ("request <route> <token>") and
//                   WebSocket upgrade ("upgrade <status> <token>"), <token>
//                   being "ok", "missing" or "wrong"
// The API token is taken from PELLWIN_API_TOKEN, as the agent takes it
// (never from the command line). Serves until interrupted.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "fake_agent.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first "uri": "http://host:port" entry; false when there is none.
bool listenerOf(const std::string& config, std::string& address, int& port) {
    static const std::regex uri(R"re("uri"\s*:\s*"http://([^":/\s]+):([0-9]{1,5})")re", std::regex::icase);
    std::smatch match;
    if (!std::regex_search(config, match, uri)) return false;
    address = match[1];
    port = std::stoi(match[2]);
    return port > 0 && port < 65536;
}

std::string tokenState(const fake_agent::Headers& headers, const std::string& token) {
    for (const auto& [name, value] : headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "x-pellwin-token") return value == token ? "ok" : "wrong";
    }
    return "missing";
}
}  // namespace

int main(int argc, char** argv) {
    auto cfg = fake_agent::FakeAgent::Config::fromEnvironment();
    cfg.port = 5443;
    std::string configFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--address") cfg.address = v;
        else if (k == "--port") cfg.port = std::stoi(v);
        else if (k == "-c") configFile = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    if (!configFile.empty() && !listenerOf(readFile(configFile), cfg.address, cfg.port)) {
        std::fprintf(stderr, "fake_agent: no http listener in %s\n", configFile.c_str());
        return 2;
    }
    const std::string control = configFile.empty() ? std::string() : configFile + ".control";
    const std::string records = configFile.empty() ? std::string() : configFile + ".records";
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    fake_agent::FakeAgent agent(cfg);
    const bool listen = control.empty() || readFile(control).find("no-listen") == std::string::npos;
    if (listen) {
        if (!agent.start()) return 1;
        std::printf("fake agent on %s:%d\n", cfg.address.c_str(), agent.port());
        std::fflush(stdout);
    }
    size_t requestsWritten = 0;
    size_t upgradesWritten = 0;
    bool dropped = false;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (control.empty()) continue;
        const auto requests = agent.requests();
        const auto upgrades = agent.upgrades();
        if (requests.size() > requestsWritten || upgrades.size() > upgradesWritten) {
            std::ofstream out(records, std::ios::app);
            for (; requestsWritten < requests.size(); ++requestsWritten) {
                const auto& r = requests[requestsWritten];
                out << "request " << r.route << ' ' << tokenState(r.headers, cfg.token) << '\n';
            }
            for (; upgradesWritten < upgrades.size(); ++upgradesWritten) {
                const auto& u = upgrades[upgradesWritten];
                out << "upgrade " << u.status << ' ' << tokenState(u.headers, cfg.token) << '\n';
            }
        }
        const std::string command = readFile(control);
        if (command.rfind("exit ", 0) == 0) {
            agent.stop();
            return std::atoi(command.c_str() + 5);
        }
        if (!dropped && command.find("drop-ws") != std::string::npos) {
            dropped = agent.dropWebSocket("") > 0;
        }
    }
    agent.stop();
    return 0;
}
