// The 32 characters by which a hole string names its waiting set-up.
#pragma once

#include <string>
#include <string_view>

namespace pellwin::ravlinkp2p {

// 34 characters: the 32 after the first two; 64: the first 32; any other
// length: the whole string.
std::string HoleKey(std::string_view hole);

}  // namespace pellwin::ravlinkp2p
