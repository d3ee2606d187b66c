// System call failures as error texts: "<op> <path>: <reason>".
#pragma once

#include <string>

#include "baselib/common/error.h"

namespace pellwin {

// Lower-case reason text of an errno value ("no such file or directory").
std::string ErrnoText(int err);
Error PathError(const char* op, const std::string& path, int err);

}  // namespace pellwin
