// The three results every logic function of the agent API gives its front
// ends: the reply (always there, empty on failure), the result code and the
// error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

#include "baselib/common/error.h"

namespace pellwin::model {

template <typename Resp>
using LogicResult = std::tuple<std::shared_ptr<Resp>, uint64_t, std::optional<Error>>;

}  // namespace pellwin::model
