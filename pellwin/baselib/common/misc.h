// Small helpers of the common module.
#pragma once

#include <string>
#include <vector>

#include "baselib/common/sourceloc.h"

namespace pellwin::common {

// Rounds to `places` decimals (negative: tens, hundreds, ...). Halves, and
// values up to 1e-11 below a half, round away from zero.
double Round(double value, int places);

// Sorts `list` in place (the caller's list is reordered) and returns its
// distinct non-empty texts in sorted order.
std::vector<std::string> RemoveDuplicatesAndEmptyString(std::vector<std::string>& list);

// "CallerStack, <prefix>, File: <base name>, Line: <line> " of the caller.
std::string CallStack(const std::string& prefix, SourceLoc caller = SourceLoc::current());

// Blocks until the process receives SIGINT or SIGTERM.
void WaitCtrlC();
// Installs the handler WaitCtrlC waits on; WaitCtrlC calls it too. Call it
// early to catch a signal that arrives before the wait.
void InstallInterruptHandler();

}  // namespace pellwin::common
