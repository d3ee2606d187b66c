#pragma once
// A PID file for a helper process this user starts: where it lives, written
// private (0600) in one step, and read back with every form a file can take
// (missing, empty, garbage, huge, negative) answered by "no PID".
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::proc {

// $XDG_RUNTIME_DIR/ostrel when that variable names an absolute folder, else
// ostrel-<uid> in the temporary folder; made 0700 when missing. Empty (with
// `error`) when the folder cannot be made or is not this user's private one.
std::string pidFileFolder(std::string* error = nullptr);

// The PID a file's content names: decimal digits with an optional trailing
// newline, above 1 and within pid_t. Anything else: none.
std::optional<pid_t> parsePidFile(std::string_view content);

// Reads at most a small prefix of the file; none for a missing or bad file.
std::optional<pid_t> readPidFile(const std::string& path);

// Writes the PID through a temporary file renamed into place, mode 0600.
bool writePidFile(const std::string& path, pid_t pid, std::string* error = nullptr);

// True when the file is gone afterwards (also when it never existed).
bool removePidFile(const std::string& path);

}  // namespace ostrel::proc
