// The IoT commands of one connection: the low-power state of a channel and
// any IoT command given as the JSON of a camera ExecIOTCMD request, with
// the factory test that follows one of them.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/common/result.h"
#include "uauser/localdevs.h"
#include "uauser/ravlink/ravlink.h"

namespace pellwin::uauser {

// IoT command numbers the connection itself sends or acts on.
inline constexpr int32_t kCidLowPowerSet = 591;
inline constexpr int32_t kCidLowPowerGet = 592;
inline constexpr int32_t kCidFactoryTest = 3159;
inline constexpr int32_t kCidWifiProvision = 10008;

// The state: the low 32 bits of the answer's first value when it holds
// exactly one command, else 0.
Result<int32_t> GetLowPowerState(Ravlink& l, int32_t channel);
// The answer's first value; 0 with every error.
Result<int64_t> SetLowPowerState(Ravlink& l, int32_t channel, int32_t state);

// The camera's answer as JSON. After a successful factory-test command
// (3159 with two values) the camera is looked up in `local` and, when it
// lists the commands, its IR-cut mode and audio are set by a task of the
// connection that the reply does not wait for.
Result<std::string> ExecIOTCMD(Ravlink& l, const LocalDevs& local, const std::string& reqJSON);

}  // namespace pellwin::uauser
