// The client id with which the queue client opens its broker session.
#pragma once

#include <string>

namespace pellwin::qemqd {

// The hardware-feature text that stands for "no hardware of its own".
inline constexpr const char kNoHardware[] = "YYYYYYYY";

// The account itself when the hardware text is kNoHardware or equals the
// account; otherwise the lower-case hex MD5 of "<account>-<hardware>".
std::string ClientID(const std::string& account, const std::string& hardware);

}  // namespace pellwin::qemqd
