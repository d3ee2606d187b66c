// The configuration as the start-up line shows it.
#pragma once

#include <string>

#include "micro/svc/config.h"

namespace pellwin::app {

// The record as compact JSON without `private_config` (it holds storage
// credentials) and without any password member, at any depth.
std::string ConfLogJson(const svc::MSConfig& conf);

}  // namespace pellwin::app
