// IPv4 numbers and the private-range test.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/common/result.h"

namespace pellwin::iptools {

// The address with its first octet as the most significant byte; also takes
// an IPv4 address in IPv6 form (::ffff:a.b.c.d). Else "wrong ipAddr format".
Result<uint32_t> IPv42long(const std::string& text);
// 10/8, 127/8, 172.16/12 and 192.168/16; false for anything IPv42long refuses.
bool ISPrivateAddr(const std::string& text);

}  // namespace pellwin::iptools
