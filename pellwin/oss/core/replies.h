// Readers of what the object services of both providers answer in the same
// form: listing pages, multi-delete results, error bodies and byte ranges,
// and the size- and depth-limited JSON reading of the credential services.
// Every reader takes untrusted text and fails with a clear error.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/common/result.h"
#include "oss/core/config.h"

namespace pellwin::oss::core {

constexpr size_t kMaxReplyBody = 4u << 20;

Result<ListObjectsResult> ParseListBucketResult(std::string_view xml);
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

// JSON of at most kMaxReplyBody bytes and 32 levels, read iteratively.
Status ParseJsonLimited(std::string_view json, rapidjson::Document& doc);
// The text member `name` of an object; empty when absent or no text.
std::string JsonText(const rapidjson::Value& obj, const char* name);

}  // namespace pellwin::oss::core
