// What /health answers for the agent: the state of its HTTP and HTTPS
// listeners and of the session cache.
#pragma once

#include "qorvpprof/health.h"

namespace pellwin::rpcmultiserv {
class MultiServ;
}

namespace pellwin::app {

// One item per part; Result 1 with the first failing part's reason when any
// part is down. The runner must outlive the check.
qorvpprof::HealthCheck AgentHealth(const rpcmultiserv::MultiServ& runner);

}  // namespace pellwin::app
