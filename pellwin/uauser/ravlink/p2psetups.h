// The P2P set-ups waiting for the server's step three and the device's hole
// request. A set-up is filed under the P2P server's address before it asks,
// so a step three is taken only from that server; its session key and
// device are checked against the set-up's once the key is known. A hole
// request is matched by its hole key and noted with its sender.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "baselib/common/result.h"
#include "ravlink/ravlinkp2p/P2PStepThree.pb.h"
#include "uauser/ravlink/setuptable.h"

namespace pellwin::uauser {

class P2PSetup {
public:
    void SetKey(const std::string& sessionKey);
    std::string Key() const;
    // False: the set-up's key is known and this is another one.
    bool Put(const P2PStepThree::Req& req);
    std::optional<P2PStepThree::Req> Next(std::chrono::steady_clock::time_point deadline) { return got_.Next(deadline); }
    void HoleFrom(const std::string& addr);
    // Waits until a hole request came from `addr`.
    bool WaitHole(const std::string& addr, std::chrono::steady_clock::time_point deadline);

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::string key_;
    std::set<std::string> holes_;
    ArrivalQueue<P2PStepThree::Req> got_;
};

using P2PSetupPtr = std::shared_ptr<P2PSetup>;

// Filed under the P2P server's address.
using P2PSetups = SetupTable<P2PSetup>;

P2PSetups& ProcessP2PSetups();

// What a step three from `from` does: Ok when a set-up took it; an error
// (logged) when none waits there or it carries another session key, after
// which its connection is closed.
Status TakeP2PStepThree(P2PSetups& setups, const std::string& from, const P2PStepThree::Req& req);
// A hole request from `from`: noted by the set-up of its hole key, if any.
bool TakeP2PHole(P2PSetups& setups, const std::string& from, const std::string& holeString);

// The acting step-three and hole controllers on the camera registry, once.
void RegisterP2PControllers();

}  // namespace pellwin::uauser
