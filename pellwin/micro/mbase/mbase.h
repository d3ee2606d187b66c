// Start-up helpers: the version print, the log-level mapping of the command
// line and the environment files.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "baselib/common/result.h"
#include "logs/level.h"

namespace pellwin::mbase {

// "Compiler Ver: <version>", "App Ver: <version>[_<build date>]" and, with a
// revision, "git Ver: <its first 18 characters>", one line each.
void ShowAppVer(const std::string& version, const std::string& buildDate, const std::string& revision,
                std::ostream& out);
void ShowAppVer(const std::string& version, const std::string& buildDate, const std::string& revision);

// -1 debug, 0 info, 1 warn, 2 error, 3..5 the levels above; else "not support: %d".
Result<logs::Level> GetLevel(int n);

// The environment files read at start-up when the configuration names none.
// A removable-media path is read only when configured.
extern const char* const kDefaultEnvFiles[];
std::vector<std::string> DefaultEnvFiles();

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// Parses KEY=VALUE lines: '#' comments, blank lines, an optional "export ",
// single- or double-quoted values. A malformed line fails the whole text with
// its line number.
Result<EnvPairs> ParseEnvText(const std::string& text);

// Reads each file that exists and passes the checks (a regular file, no
// symlink, owned by root or this user, not writable by group or others) and
// sets its variables where they are not set yet. Refusals are logged as
// warnings naming file and line; applied names at info, values never.
// Returns the names that were applied.
std::vector<std::string> LoadEnvFiles(const std::vector<std::string>& paths);

}  // namespace pellwin::mbase
