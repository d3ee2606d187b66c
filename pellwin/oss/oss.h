// The storage factory: a client of the configured provider.
#pragma once

#include <vector>

#include "oss/core/ossclient.h"

namespace pellwin::oss {

// OssType 1: provider A with the option records; 3: provider B (options
// ignored); anything else: "unsupported type: <text of the type>".
Result<core::OssClientPtr> NewOssClient(const core::Config& c, const std::vector<core::ClientOption>& options = {});

}  // namespace pellwin::oss
