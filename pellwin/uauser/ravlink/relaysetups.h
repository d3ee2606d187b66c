// The relay set-ups waiting for their step three. A set-up is filed under
// the link it asked on before it asks; a step three is taken only on that
// link (another sender cannot complete it) and goes to the dialler, which
// checks the session key and the device; on a link nobody waits on it is
// refused with an error and no answer.
#pragma once

#include <memory>
#include <string>

#include "baselib/common/result.h"
#include "qerpc/callbacks.h"
#include "ravlink/ravlinkrelay/RelayStepThree.pb.h"
#include "uauser/ravlink/setuptable.h"

namespace pellwin::uauser {

using RelaySetup = ArrivalQueue<RelayStepThree::Req>;
using RelaySetupPtr = std::shared_ptr<RelaySetup>;

// The identity of a link: its two addresses, unique while it is open.
template <typename Conn>
std::string LinkKey(const Conn& conn) {
    return conn.LocalAddr() + "|" + conn.RemoteAddr();
}

// Filed under the link they asked on.
using RelaySetups = SetupTable<RelaySetup>;

RelaySetups& ProcessRelaySetups();

// A step three that came on `linkKey`: to the set-up waiting there, or an
// error (logged with `connText`) when none waits.
Status TakeRelayStepThree(RelaySetups& setups, const std::string& linkKey, const std::string& connText,
                          const RelayStepThree::Req& req);

// The acting step-three controller on the camera registry, once.
void RegisterRelayStepThree();

}  // namespace pellwin::uauser
