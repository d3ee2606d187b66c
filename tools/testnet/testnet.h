#pragma once
// Network namespaces for tests that need broadcast, multicast, raw Ethernet
// or netlink changes: the test process moves into a fresh namespace of its
// own, and peers live in further namespaces joined to it by veth pairs.
// Nothing here touches the machine's own network.
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testnet {

// Moves the calling process into a new network namespace with loopback up.
// Call from main() or a test environment before any thread starts. False
// (with the reason) when the system does not allow it.
bool isolate(std::string* why);
bool isolated();

// Runs a shell command in the current namespace; its exit status.
int sh(const std::string& cmd);

// A peer namespace, held by a thread that runs the tasks handed to it: all
// sockets and threads made by such a task belong to the peer's namespace.
class Peer {
public:
    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool ok() const { return ok_; }
    // Path of the namespace, for `ip link set X netns PATH` and `nsenter --net=PATH`.
    const std::string& path() const { return path_; }
    // Runs `fn` on the peer's thread and waits for it.
    void run(const std::function<void()>& fn);
    // Runs a shell command inside the peer's namespace; its exit status.
    int sh(const std::string& cmd);

private:
    void loop();
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool stop_ = false;
    bool ready_ = false;
    bool ok_ = false;
    std::string path_;
};

// A veth pair: `here` in the current namespace with `hereCidr`, `there` in
// `peer` with `thereCidr` (either empty: no address); both ends up.
bool vethPair(const std::string& here, const std::string& there, Peer& peer, const std::string& hereCidr,
              const std::string& thereCidr);

}  // namespace testnet
