// Standard Base64 with padding, the form byte lists take in JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "baselib/common/bytes.h"

namespace pellwin::qorviotpb {

std::string Base64Encode(const Bytes& data);
// Nothing for a text that is not padded standard Base64.
std::optional<Bytes> Base64Decode(std::string_view text);

}  // namespace pellwin::qorviotpb
