// Readers of what provider A's services answer: listing pages, multi-delete
// results, error bodies, byte ranges and role answers. Every reader takes
// untrusted text and fails with a clear error; bodies are capped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/common/result.h"
#include "oss/core/config.h"

namespace pellwin::oss::alioss {

constexpr size_t kMaxReplyBody = 4u << 20;

Result<core::ListObjectsResult> ParseListBucketResult(std::string_view xml);
Result<std::vector<std::string>> ParseDeleteResult(std::string_view xml);
// The multi-delete request body for these keys.
std::string DeleteRequestXml(const std::vector<std::string>& keys);

struct ServiceError {
    std::string Code, Message, RequestId;
};
// Code, Message and RequestId of an error body; empty fields when the body
// is not one.
ServiceError ParseErrorBody(std::string_view xml);
// The error of a failed exchange: the status and what the body says.
Error ServiceFailure(int status, std::string_view body, const std::string& requestIdHeader);

struct ContentRange {
    int64_t first = 0, last = 0;
    int64_t total = -1;  // -1 for "*"
};
// "bytes first-last/total"
std::optional<ContentRange> ParseContentRange(std::string_view text);
// Whether a 206's range answers first..last: it starts at `first` and ends
// at `last` or, clamped, at the object's last byte.
bool RangeAnswers(const ContentRange& r, int64_t first, int64_t last);

// RFC 3339 time to Unix seconds (offsets honoured, fractions dropped).
std::optional<int64_t> ParseRfc3339(std::string_view text);

// The role answer of the temporary-credential service.
Result<core::STSCredential> ParseAssumeRoleAnswer(std::string_view json);
// The error of a failed role request: status, Code and Message of the body.
Error StsFailure(int status, std::string_view json);

}  // namespace pellwin::oss::alioss
