// The agent's JSON form of protobuf records, on descriptors and reflection:
// keys are the field names in declaration order, 64-bit integers are bare
// numbers, floats their shortest text, bytes padded Base64, <>& escaped and
// invalid UTF-8 written as U+FFFD. Only a NaN or infinite float fails.
#pragma once

#include <google/protobuf/message.h>

#include <string>

#include "baselib/common/result.h"

namespace pellwin::pbjson {

// The API form: what agent API bodies and the desktop client carry.
Result<std::string> ToJson(const google::protobuf::Message& m);

// The log form: the same with the value of every field that the logger
// counts as a secret (logs::IsSecretKey) written as "[redacted]".
Result<std::string> ToLogJson(const google::protobuf::Message& m);

// The log form as RpcProf's "in_arg" takes it: null when it fails.
std::string LogJson(const google::protobuf::Message& m);

// Shortest text of a number as the JSON form writes it (exponent form
// below 1e-6 and from 1e21, "1e-7"); false for NaN and the infinities.
bool FormatFloat(float v, std::string& out);
bool FormatDouble(double v, std::string& out);

// A JSON string literal of the text, quotes included.
void AppendJsonString(std::string_view text, std::string& out);

}  // namespace pellwin::pbjson
