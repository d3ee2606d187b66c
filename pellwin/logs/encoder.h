// Line encodings of entries: one JSON object per line (file and buffer) or
// tab-separated text (console). Field names on the secret list come out as
// "[redacted]". Text is repaired to valid UTF-8 and control characters are
// escaped, so one entry is always one line.
#pragma once

#include <string>

#include "logs/entry.h"

namespace pellwin::logs {

enum class Encoding { Json, Console };

void EncodeEntry(Encoding enc, const Entry& e, std::string& out);

// Appends s as the inside of a JSON string, with the log's escapes.
void AppendJsonEscaped(std::string& out, std::string_view s);
// "2025-12-11T20:16:58.123+0800" in local time ("Z" at UTC).
std::string FormatLogTime(std::chrono::system_clock::time_point t);

}  // namespace pellwin::logs
