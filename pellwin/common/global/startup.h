// What the package's start-up step makes beside the (static) tables.
#pragma once

#include <string>
#include <vector>

#include "qerpc/service.h"
#include "uauser/localdevs.h"
#include "uauser/qorvsdkcb.h"

namespace pellwin::global {

// The user name of the factory session.
inline constexpr const char* kFactoryUser = "PelloraFactoryTools";

// Devices whose audio never goes into a live session: the environment
// variable "skipaudio", comma-separated; read by Init.
std::vector<std::string> SkipAudioDids();

// The command registry the service runner serves, and a second one nothing
// uses; both empty until the commands register.
qerpc::Service& APIRegistry();
qerpc::Service& SecondRegistry();

// The devices the factory search found on the LAN, where a factory-mode
// open dials.
uauser::LocalDevs& FactoryLocalDevs();

// Start-up with the given device callbacks: every session's connections use
// them; also reads SkipAudioDids. Runs before any listener.
void Init(uauser::QorvSdkCBPtr userAgent);
// The package's start-up step: the registries, the shared close callback,
// the UserAgentCB instance and SkipAudioDids.
void InitPackage();

}  // namespace pellwin::global
