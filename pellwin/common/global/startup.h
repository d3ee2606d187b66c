// What the package's start-up step makes beside the (static) tables.
#pragma once

#include <string>
#include <vector>

#include "uauser/qorvsdkcb.h"

namespace pellwin::global {

// The user name of the factory session.
inline constexpr const char* kFactoryUser = "PelloraFactoryTools";

// Devices whose audio never goes into a live session: the environment
// variable "skipaudio", comma-separated; read by Init.
std::vector<std::string> SkipAudioDids();

// Start-up: takes the device callbacks every session's connections use and
// reads SkipAudioDids. Runs before any listener.
void Init(uauser::QorvSdkCBPtr userAgent);

}  // namespace pellwin::global
