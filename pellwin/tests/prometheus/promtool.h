// promtool's verdict on an exposition text: its exit code and its findings
// ("<family> <text>" lines). Absent promtool is reported, not guessed.
#pragma once

#include <string>
#include <vector>

namespace pellwin::prometheus::testing {

struct PromtoolVerdict {
    bool ran = false;  // false: /usr/bin/promtool is not there
    int exitCode = -1;
    std::vector<std::string> findings;
    std::string output;
};

PromtoolVerdict CheckMetrics(const std::string& text);

// The findings that the fixed family names of the agent cause, and only
// those: the names predate the suffix conventions.
const std::vector<std::string>& KnownNameFindings();

}  // namespace pellwin::prometheus::testing
