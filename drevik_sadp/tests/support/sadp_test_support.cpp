#include "sadp_test_support.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "ostrel/settings.h"
#include "testsupport/wait.h"


namespace sadp_test {

namespace {

struct Network {
    bool ready = false;
    std::string why;
    testnet::Peer* peer = nullptr;
};

Network& network() {
    static Network n;
    return n;
}

// Up with carrier, asked of this namespace (sysfs would show the machine's).
bool operUp(const std::string& name) {
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return false;
    ifreq req{};
    std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", name.c_str());
    bool up = ioctl(sock, SIOCGIFFLAGS, &req) == 0 && (req.ifr_flags & IFF_UP) && (req.ifr_flags & IFF_RUNNING);
    close(sock);
    return up;
}

}  // namespace

void NetworkEnvironment::SetUp() {
    Network& n = network();
    if (!testnet::isolate(&n.why)) return;
    n.peer = new testnet::Peer;
    if (!n.peer->ok()) {
        n.why = "cannot create the peer namespace";
        return;
    }
    for (int i = 0; i < kAdapterCount; ++i) {
        std::string name = adapterName(i);
        std::string net = "10.77." + std::to_string(i) + ".";
        if (!testnet::vethPair(name, name + "-p", *n.peer, net + "1/24", net + "2/24")) {
            n.why = "cannot create the veth pair " + name;
            return;
        }
    }
    // Carrier follows shortly after both ends are up.
    for (int i = 0; i < kAdapterCount; ++i) {
        if (!ostrel::testsupport::waitUntil([&] { return operUp(adapterName(i)); }, 5000, 50)) {
            n.why = adapterName(i) + " did not come up";
            return;
        }
    }
    n.ready = true;
}

void NetworkEnvironment::TearDown() {
    // The peer thread is joined; the namespaces go with the process.
    delete network().peer;
    network().peer = nullptr;
}

bool networkReady() { return network().ready; }

const std::string& whyNoNetwork() { return network().why; }

testnet::Peer* peerNamespace() { return network().peer; }

std::string adapterName(int index) { return "sadp" + std::to_string(index); }

int nicInfoFromSystem(const char* iface, mirv_nic_info_s* out) {
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return 1;
    ifreq req{};
    std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", iface);
    if (ioctl(sock, SIOCGIFHWADDR, &req) != 0) {
        close(sock);
        return 1;
    }
    std::memcpy(out->mac, req.ifr_hwaddr.sa_data, 6);
    if (ioctl(sock, SIOCGIFADDR, &req) == 0) {
        const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(&req.ifr_addr);
        inet_ntop(AF_INET, &sin->sin_addr, out->ip, sizeof out->ip);
    }
    if (ioctl(sock, SIOCGIFNETMASK, &req) == 0) {
        const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(&req.ifr_netmask);
        inet_ntop(AF_INET, &sin->sin_addr, out->netmask, sizeof out->netmask);
    }
    close(sock);
    return 100;
}

std::vector<uint8_t> macOf(const std::string& iface) {
    std::vector<uint8_t> mac(6, 0);
    mirv_nic_info_s info{};
    if (nicInfoFromSystem(iface.c_str(), &info) == 100) std::memcpy(mac.data(), info.mac, 6);
    return mac;
}

LogCapture& LogCapture::instance() {
    // Never destroyed: the library's threads may log until exit.
    static LogCapture* capture = new LogCapture;
    return *capture;
}

void LogCapture::sink(uint8_t level, const char* line) {
    LogCapture& c = instance();
    {
        std::lock_guard<std::mutex> lock(c.mutex_);
        c.lines_.push_back(std::to_string(level) + " " + (line ? line : ""));
    }
    c.changed_.notify_all();
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

bool LogCapture::has(const std::string& text) const { return count(text) > 0; }

int LogCapture::count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos;
    return n;
}

bool LogCapture::waitFor(const std::string& text, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    });
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void Collector::add(Delivered d) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(d));
    }
    changed_.notify_all();
}

void Collector::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
}

std::vector<Delivered> Collector::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
}

bool Collector::waitFor(const std::function<bool(const Delivered&)>& match, int timeoutMs, Delivered* out) const {
    std::unique_lock<std::mutex> lock(mutex_);
    const Delivered* found = nullptr;
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& d : items_)
            if (match(d)) {
                found = &d;
                return true;
            }
        return false;
    });
    if (found && out) *out = *found;
    return found != nullptr;
}

bool Collector::staysAway(const std::function<bool(const Delivered&)>& match, int timeoutMs) const {
    return !waitFor(match, timeoutMs);
}

std::string macText(const uint8_t* mac) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

namespace {

struct Keys {
    std::vector<uint8_t> password;
    std::vector<uint8_t> iv;
    std::string path;
};

Keys& keys() {
    static Keys k;
    return k;
}

std::string hexText(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace

void KeysEnvironment::SetUp() {
    Keys& k = keys();
    std::random_device rd;
    k.password.resize(32);
    k.iv.resize(8);
    for (auto& b : k.password) b = static_cast<uint8_t>(rd());
    for (auto& b : k.iv) b = static_cast<uint8_t>(rd());
    char tmpl[] = "/tmp/sadp-keys-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    k.path = tmpl;
    {
        std::ofstream out(k.path, std::ios::trunc);
        out << "drevik_password_key = " << hexText(k.password) << "\n"
            << "drevik_sadp_iv_bytes = " << hexText(k.iv) << "\n";
    }
    chmod(k.path.c_str(), 0600);
    setenv("OSTREL_SETTINGS_FILE", k.path.c_str(), 1);
    ostrel::settings::reloadGlobal();
}

void KeysEnvironment::TearDown() {
    unlink(keys().path.c_str());
    unsetenv("OSTREL_SETTINGS_FILE");
}

const std::vector<uint8_t>& KeysEnvironment::passwordKey() { return keys().password; }

const std::vector<uint8_t>& KeysEnvironment::ivBytes() { return keys().iv; }

}  // namespace sadp_test
