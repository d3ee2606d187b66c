#include "pbjson/base64.h"

#include "baselib/crypto/base64.h"

namespace pellwin::pbjson {

std::string Base64Encode(std::string_view in) { return crypto::Base64Encode(in); }
std::optional<std::string> Base64Decode(std::string_view in) { return crypto::Base64Decode(in); }

}  // namespace pellwin::pbjson
