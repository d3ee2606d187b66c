#include "sadp_test_support.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testnet_support.h"

namespace sadp_test {

namespace {

constexpr const char* kChildVariable = "DREVIK_SADP_NET_CHILD";

std::string selfExe() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    return path;
}

}  // namespace

bool inNamespaceChild() { return std::getenv(kChildVariable) != nullptr; }

bool runInNamespace(const std::vector<std::string>& fixtureArgs, const std::string& filter, std::string* skipReason) {
    std::vector<std::string> argv{testnet::scriptPath()};
    argv.insert(argv.end(), fixtureArgs.begin(), fixtureArgs.end());
    argv.push_back("--");
    argv.push_back(selfExe());
    argv.push_back("--gtest_also_run_disabled_tests");
    argv.push_back("--gtest_filter=" + filter);
    testnet::CommandResult r = testnet::runCommand(argv, {{kChildVariable, "1"}}, 240);
    if (r.finished && r.exitCode == testnet::kCannotRun) {
        *skipReason = "no network namespace here: " + r.output;
        return false;
    }
    EXPECT_TRUE(r.finished) << "the namespace child did not end in time:\n" << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << "the child ran no test:\n" << r.output;
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << "a child test skipped:\n" << r.output;
    return r.finished && r.exitCode == 0;
}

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
    testnet::interfaceMac(iface, mac.data());
    return mac;
}

LogCapture& LogCapture::instance() {
    static LogCapture capture;
    return capture;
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

}  // namespace sadp_test
