#ifndef CRASHDUMP_H
#define CRASHDUMP_H

// A handler for the fatal signals SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT,
// running on an alternate stack so a stack overflow still reaches it. It only
// makes async-signal-safe calls: no logger, no allocation, the local time
// offset taken at install. It writes
//   <folder>/yyyy-MM-dd-HH-mm-ss.dmp
// holding "generate crash dmp", the signal, the fault address, the stack
// (backtrace_symbols_fd) and /proc/self/maps, then re-raises the signal with
// the default action. A folder or file that cannot be made gives no dump; the
// process still dies by the signal.

#include <cstddef>
#include <ctime>

namespace crashdump {

// Installs the handler for `folder` (an absolute path; created when a crash
// happens). False when the folder path is too long or an alternate stack or a
// handler cannot be set up. A second call replaces the folder.
bool install(const char *folder);

// The dump file's name for the local time `when` + `utcOffsetSeconds`:
// "yyyy-MM-dd-HH-mm-ss.dmp" and a terminating zero, written into `out`
// (at least kNameSize bytes). Safe inside a signal handler.
constexpr std::size_t kNameSize = 24;
void fileName(std::time_t when, long utcOffsetSeconds, char *out);

}  // namespace crashdump

#endif  // CRASHDUMP_H
