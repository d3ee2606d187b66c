// Readers of what provider A's services answer: the object service's
// replies (shared with provider B) and the role answers of its
// temporary-credential service. Every reader takes untrusted text and
// fails with a clear error; bodies are capped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "baselib/common/result.h"
#include "oss/core/config.h"
#include "oss/core/replies.h"

namespace pellwin::oss::alioss {

using core::ContentRange;
using core::DeleteRequestXml;
using core::kMaxReplyBody;
using core::ParseContentRange;
using core::ParseDeleteResult;
using core::ParseErrorBody;
using core::ParseListBucketResult;
using core::RangeAnswers;
using core::ServiceError;
using core::ServiceFailure;

// RFC 3339 time to Unix seconds (offsets honoured, fractions dropped).
std::optional<int64_t> ParseRfc3339(std::string_view text);

// The role answer of the temporary-credential service.
Result<core::STSCredential> ParseAssumeRoleAnswer(std::string_view json);
// The error of a failed role request: status, Code and Message of the body.
Error StsFailure(int status, std::string_view json);

}  // namespace pellwin::oss::alioss
