// A JSON field value built from a client's request, bounded like any client
// value in a log line: embedded as is while short, else logged as a JSON
// string holding its prefix and whole length.
#pragma once

#include <string>

#include "logs/field.h"

namespace pellwin::logs {

Json BoundedJson(std::string json);

}  // namespace pellwin::logs
