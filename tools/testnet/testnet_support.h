#pragma once
// Helpers for tests that run inside testnet.sh namespaces.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testnet {

// Exit status of testnet.sh when no namespace can be made here.
constexpr int kCannotRun = 77;

// Absolute path of testnet.sh.
std::string scriptPath();

struct CommandResult {
    bool finished = false;  // ended within the time limit
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Runs argv[0] with its arguments and extra environment; ends it after
// timeoutSeconds.
CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env, int timeoutSeconds);

// The peer namespace's process from TESTNET_PEER_PID, or 0 outside a fixture
// with a peer namespace.
int peerPid();

// Runs fn on a thread that has joined the peer namespace, and waits for it.
// Sockets fn opens stay in that namespace. False (with the reason) when the
// namespace cannot be joined.
bool runInPeerNamespace(const std::function<void()>& fn, std::string* error);

// The interface's hardware address and index in the calling thread's namespace.
bool interfaceMac(const std::string& name, uint8_t mac[6]);
int interfaceIndex(const std::string& name);

}  // namespace testnet
