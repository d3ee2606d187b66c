// MD5 digest as 32 lower-case hexadecimal characters.
#pragma once

#include <string>
#include <string_view>

#include "baselib/common/bytes.h"

namespace pellwin::crypto {

std::string MD5(std::string_view data);
inline std::string MD5(const Bytes& data) { return MD5(AsView(data)); }

}  // namespace pellwin::crypto
