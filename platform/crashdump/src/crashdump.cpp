/*
 * Turns a fatal signal into a dump file and then lets the signal kill the process. Work that is
 * unfit for a signal handler is done up front by install, which stores the folder and the time
 * offset in globals, primes backtrace and sets up the alternate stack before it registers the
 * handlers. At a crash, onFatalSignal has writeDump build the path from those globals and write
 * the report through small helpers that use raw descriptors and stack buffers. It then restores
 * the default action and raises the signal again.
 */
#include "crashdump/crashdump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace crashdump {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Counts the terminating zero, so the longest folder install accepts is 3071 characters.
constexpr std::size_t kFolderSize = 3072;
constexpr int kMaxFrames = 64;

// The handler's stack (for the thread that installs it), so a stack
// overflow still gets its dump.
alignas(16) char g_altStack[65536];

// Filled at install, read only in the handler.
char g_folder[kFolderSize];
volatile long g_utcOffset = 0;
volatile sig_atomic_t g_handling = 0;

// Continues after short writes and EINTR. Any other failure drops the rest silently, since a
// crashing process has nobody to report it to.
void writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

// Fills the buffer from its end, so the digits need no reversing: 11 stores '1' at index 23, then
// '1' at 22, and writes from 22. The do loop makes zero come out as "0".
void writeDecimal(int fd, long value)
{
    char buffer[24];
    int pos = sizeof buffer;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest long, which has no positive counterpart,
    // from overflowing.
    unsigned long rest = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        buffer[--pos] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) {
        buffer[--pos] = '-';
    }
    writeAll(fd, buffer + pos, sizeof buffer - static_cast<std::size_t>(pos));
}

// Always writes full width with leading zeros, highest digit first. With 8-byte pointers the first
// shift is 60 and the text is 18 characters long.
void writeHex(int fd, std::uintptr_t value)
{
    char buffer[2 + 2 * sizeof value];
    buffer[0] = '0';
    buffer[1] = 'x';
    for (std::size_t i = 0; i < 2 * sizeof value; ++i) {
        const unsigned digit = (value >> (4 * (2 * sizeof value - 1 - i))) & 0xf;
        buffer[2 + i] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    }
    writeAll(fd, buffer, sizeof buffer);
}

void copyFile(int fd, const char *path)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        writeAll(fd, buffer, static_cast<std::size_t>(got));
    }
    ::close(in);
}

// The mkdir result is ignored because the folder usually exists already; the open below decides
// whether there is a dump. Only the last folder level is made. Two crashes within one second share
// a name, and the later one replaces the earlier.
void writeDump(int signal, const siginfo_t *info)
{
    ::mkdir(g_folder, 0755);
    // Room for folder, slash and name with its zero: 3071 + 1 + 24 = 3096 of 3097 bytes at most.
    // This and the 4096-byte buffer in copyFile have to fit on the 65536-byte alternate stack.
    char path[kFolderSize + 1 + kNameSize];
    const std::size_t folderLength = std::strlen(g_folder);
    std::memcpy(path, g_folder, folderLength);
    path[folderLength] = '/';
    fileName(::time(nullptr), g_utcOffset, path + folderLength + 1);

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    writeText(fd, "generate crash dmp\nsignal ");
    writeDecimal(fd, signal);
    writeText(fd, "\naddress ");
    writeHex(fd, reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
    writeText(fd, "\nstack\n");
    void *frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    writeText(fd, "maps\n");
    copyFile(fd, "/proc/self/maps");
    ::close(fd);
}

void onFatalSignal(int signal, siginfo_t *info, void *)
{
    // A fault inside the handler itself must not loop.
    if (!g_handling) {
        // Set before the dump starts, so a second fatal signal raised by writeDump skips straight
        // to the default action.
        g_handling = 1;
        writeDump(signal, info);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Delivered with the default action once the handler returns (the
    // signal is blocked while it runs); a hardware fault also repeats.
    ::raise(signal);
}

// Seconds east of UTC, or 0 when the conversion fails. localtime_r may take locks and read time
// zone files, so it must not run in the handler; a dump therefore keeps the offset that held at
// install.
long localUtcOffset()
{
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (!::localtime_r(&now, &local)) {
        return 0;
    }
    return local.tm_gmtoff;
}

}  // namespace

bool install(const char *folder)
{
    if (!folder || std::strlen(folder) >= kFolderSize) {
        return false;
    }
    std::strcpy(g_folder, folder);
    g_utcOffset = localUtcOffset();

    // backtrace() loads the unwinder on its first call, which allocates:
    // done here, never first in the handler.
    void *frame[1];
    ::backtrace(frame, 1);

    // The alternate stack is registered once; later calls change the folder and offset and set the
    // handlers again.
    static bool stackReady = false;
    if (!stackReady) {
        stack_t stack {};
        stack.ss_sp = g_altStack;
        stack.ss_size = sizeof g_altStack;
        if (::sigaltstack(&stack, nullptr) != 0) {
            return false;
        }
        stackReady = true;
    }

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_SIGINFO supplies the fault address, and SA_ONSTACK moves the handler to the alternate
    // stack; without it a stack overflow would leave no room to run.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace crashdump
