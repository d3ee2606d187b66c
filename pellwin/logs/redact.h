// Secret redaction of log fields: one list of field names (any letter case)
// whose values are written as "[redacted]", also inside JSON objects given as
// field values, at any depth. The record-to-JSON code for logs reuses it.
#pragma once

#include <string>
#include <string_view>

namespace pellwin::logs {

extern const char kRedacted[];  // "[redacted]"

bool IsSecretKey(std::string_view name);

// The JSON text with every member of a secret name replaced by "[redacted]"
// and the blanks between tokens removed; false when `json` is no valid JSON.
// `found` tells whether any member was replaced.
bool RedactJson(std::string_view json, std::string& out, bool* found = nullptr);

}  // namespace pellwin::logs
