// What a camera's LAN authentication is checked against: the LAN salt of
// each user the connection core expects, and the connection attempts that
// wait for such a camera to authenticate.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "baselib/common/result.h"
#include "qerpc/callbacks.h"

namespace pellwin::uauser {

class LanCredentials {
public:
    void Set(const std::string& user, const std::string& salt);
    void Remove(const std::string& user);
    std::optional<std::string> Salt(const std::string& user) const;

private:
    mutable std::mutex mu_;
    std::map<std::string, std::string> salts_;
};

// What an authenticated camera hands to the attempt that waits for it.
struct LanHandover {
    qerpc::RPCConnPtr conn;
    std::string key;
};

class LanWaiters {
public:
    // Waits until a camera of `user` authenticates or the deadline passes.
    Result<LanHandover> Await(const std::string& user, std::chrono::steady_clock::time_point deadline);
    // Gives the hand-over to the oldest attempt waiting for `user`; false
    // when none waits.
    bool Deliver(const std::string& user, LanHandover h);
    // How many attempts wait for `user`.
    size_t Waiting(const std::string& user);

private:
    struct Slot {
        std::optional<LanHandover> got;
    };
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::string, std::deque<std::shared_ptr<Slot>>> waiting_;
};

// The process's table and waiters (the LAN listener and the connection
// core of every session share them).
LanCredentials& LanCredentialTable();
LanWaiters& LanAttempts();

// The proof a LAN dial sends for a salt: a salt beginning "$L" unchanged,
// otherwise the derived "$L<n>$<32 hex>" form.
std::string LanProof(const std::string& user, const std::string& salt);
// The same rule from the receiving side, compared in constant time.
bool LanProofMatches(const std::string& user, const std::string& salt, const std::string& proof);

}  // namespace pellwin::uauser
