// The agent's HTTP reply envelope, one writer for every endpoint:
//   {"body":…,"errorMsg":"…","reqid":"","result":N}
// in that key order. On failure "body" is "" and "errorMsg" carries the
// error; "reqid" is always "". Compact in run mode "prod", else indented by
// two blanks (no trailing newline). "<", ">" and "&" are escaped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellwin::httpserver {

struct Reply {
    uint64_t result = 0;
    std::string errorMsg;
    // The response object as JSON text; none: null. Ignored on failure.
    std::optional<std::string> bodyJson;
};

std::string ReplyEnvelope(const Reply& r, bool compact);
// The failure form: body "", the code and its text.
std::string FailureEnvelope(uint64_t result, const std::string& errorMsg, bool compact);

inline constexpr char kEnvelopeContentType[] = "application/json; charset=utf-8";

}  // namespace pellwin::httpserver
