#include "testnet.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace testnet {

namespace {
bool g_isolated = false;
}

bool isolate(std::string* why) {
    if (g_isolated) return true;
    if (unshare(CLONE_NEWNET) != 0) {
        if (why) *why = std::string("cannot create a network namespace (unshare: ") + std::strerror(errno) + ")";
        return false;
    }
    if (sh("ip link set lo up") != 0) {
        if (why) *why = "the ip command cannot configure the new namespace";
        return false;
    }
    g_isolated = true;
    return true;
}

bool isolated() { return g_isolated; }

int sh(const std::string& cmd) {
    std::string quiet = cmd + " >/dev/null 2>&1";
    int rc = std::system(quiet.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

Peer::Peer() {
    thread_ = std::thread([this] { loop(); });
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
}

Peer::~Peer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Peer::loop() {
    bool ok = unshare(CLONE_NEWNET) == 0;
    std::string path = "/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(syscall(SYS_gettid)) + "/ns/net";
    if (ok) ok = ::testnet::sh("nsenter --net=" + path + " ip link set lo up") == 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ok_ = ok;
        path_ = path;
        ready_ = true;
    }
    cv_.notify_all();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty() && stop_) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void Peer::run(const std::function<void()>& fn) {
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back([&] {
            fn();
            std::lock_guard<std::mutex> l(doneMutex);
            done = true;
            doneCv.notify_all();
        });
    }
    cv_.notify_all();
    std::unique_lock<std::mutex> l(doneMutex);
    doneCv.wait(l, [&] { return done; });
}

int Peer::sh(const std::string& cmd) { return ::testnet::sh("nsenter --net=" + path_ + " sh -c '" + cmd + "'"); }

bool vethPair(const std::string& here, const std::string& there, Peer& peer, const std::string& hereCidr,
              const std::string& thereCidr) {
    if (sh("ip link add " + here + " type veth peer name " + there) != 0) return false;
    if (sh("ip link set " + there + " netns " + peer.path()) != 0) return false;
    if (!hereCidr.empty() && sh("ip addr add " + hereCidr + " dev " + here) != 0) return false;
    if (!thereCidr.empty() && peer.sh("ip addr add " + thereCidr + " dev " + there) != 0) return false;
    return sh("ip link set " + here + " up") == 0 && peer.sh("ip link set " + there + " up") == 0;
}

}  // namespace testnet
