// The one-line text form of a record for logs (protobuf's short text form)
// with every field the logger counts as a secret written as "[redacted]".
#pragma once

#include <google/protobuf/message.h>

#include <string>

namespace pellwin::pbjson {

std::string String(const google::protobuf::Message& m);

}  // namespace pellwin::pbjson
