#ifndef OSTREL_DESKTOPEXEC_H
#define OSTREL_DESKTOPEXEC_H

// The Exec value of a desktop entry for one program without arguments, and
// the reading of such a value back into its arguments, by the Desktop Entry
// rules: string escapes of the value, then double-quoted arguments, then
// field codes ("%%" a literal percent sign).

#include <string>
#include <vector>

namespace ostrel::autostart {

// The text after "Exec=" that runs `program` (an absolute path of any bytes
// but NUL) with no arguments.
std::string execValueFor(const std::string &program);

// The arguments an Exec value stands for; false when the value breaks the
// rules (an unclosed quote, a lone backslash, an unknown field code).
bool parseExecValue(const std::string &value, std::vector<std::string> &args);

}  // namespace ostrel::autostart

#endif  // OSTREL_DESKTOPEXEC_H
