// A strict reader of the text exposition, for tests: every family opens
// with "# HELP" then "# TYPE", its samples follow at once, labels use only
// the three escapes, each series appears once and every line ends with a
// line feed. Anything else is an error naming the line.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/common/result.h"

namespace pellwin::prometheus::testing {

struct Sample {
    std::map<std::string, std::string> labels;
    double value = 0;
};

struct ParsedFamily {
    std::string name, help, type;
    std::vector<Sample> samples;
};

Result<std::vector<ParsedFamily>> ReadExposition(std::string_view text);

// The family of that name, null when absent.
const ParsedFamily* FindFamily(const std::vector<ParsedFamily>& all, const std::string& name);

}  // namespace pellwin::prometheus::testing
