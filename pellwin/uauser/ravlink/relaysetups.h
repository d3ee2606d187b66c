// The relay set-ups waiting for their step three. A set-up is filed under
// the link it asked on before it asks; a step three is taken only on that
// link (another sender cannot complete it) and goes to the dialler, which
// checks the session key and the device; on a link nobody waits on it is
// refused with an error and no answer.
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
#include "ravlink/ravlinkrelay/RelayStepThree.pb.h"

namespace pellwin::uauser {

class RelaySetup {
public:
    void Put(const RelayStepThree::Req& req);
    // The next step three that came, none once `deadline` passed.
    std::optional<RelayStepThree::Req> Next(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<RelayStepThree::Req> got_;
};

using RelaySetupPtr = std::shared_ptr<RelaySetup>;

// The identity of a link: its two addresses, unique while it is open.
template <typename Conn>
std::string LinkKey(const Conn& conn) {
    return conn.LocalAddr() + "|" + conn.RemoteAddr();
}

class RelaySetups {
public:
    RelaySetupPtr Open(const std::string& linkKey);
    void Close(const std::string& linkKey);
    // The set-up waiting on that link; none: nobody waits there.
    RelaySetupPtr Find(const std::string& linkKey) const;

private:
    mutable std::mutex mu_;
    std::map<std::string, RelaySetupPtr> waiting_;
};

RelaySetups& ProcessRelaySetups();

// A step three that came on `linkKey`: to the set-up waiting there, or an
// error (logged with `connText`) when none waits.
Status TakeRelayStepThree(RelaySetups& setups, const std::string& linkKey, const std::string& connText,
                          const RelayStepThree::Req& req);

// The acting step-three controller on the camera registry, once.
void RegisterRelayStepThree();

}  // namespace pellwin::uauser
