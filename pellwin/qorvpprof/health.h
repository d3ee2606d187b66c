// The answer of /health and the callbacks an embedding service may give the
// health pages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "baselib/common/error.h"

namespace pellwin::qorvpprof {

struct HealthItem {
    std::string Name;
    int64_t Result = 0;
    std::string ErrorMsg;
};

struct HealthResp {
    int64_t Result = 0;
    std::string ErrorMsg;
    std::vector<HealthItem> Items;
};

struct HealthCheck {
    std::vector<HealthItem> Items;
    int64_t Result = 0;
    std::optional<Error> Err;
};

using Health = std::function<HealthCheck()>;
using ConfigCB = std::function<std::string()>;

// Every key written, two-space indent.
std::string HealthRespJson(const HealthResp& r);

}  // namespace pellwin::qorvpprof
