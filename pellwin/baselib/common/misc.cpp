#include "baselib/common/misc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "baselib/common/format.h"

namespace pellwin::common {
namespace {

double pow10(int n) {
    if (n > 308) return HUGE_VAL;
    if (n < -323) return 0;
    char buf[16];
    std::snprintf(buf, sizeof buf, "1e%d", n);
    return std::strtod(buf, nullptr);  // correctly rounded
}

int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_interrupted = 0;

void onSignal(int) {
    int saved = errno;
    g_interrupted = 1;
    char b = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &b, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

double Round(double value, int places) {
    double f = pow10(places);
    double x = value * f;
    if (std::isinf(x) || std::isnan(x)) return value;
    double t;
    if (x >= 0.0) {
        t = std::ceil(x);
        if (t - x > 0.50000000001) t -= 1.0;
    } else {
        t = std::ceil(-x);
        if (t + x > 0.50000000001) t -= 1.0;
        t = -t;
    }
    x = t / f;
    if (!std::isinf(x)) return x;
    return t;
}

std::vector<std::string> RemoveDuplicatesAndEmptyString(std::vector<std::string>& list) {
    std::sort(list.begin(), list.end());
    std::vector<std::string> out;
    for (const auto& s : list)
        if (!s.empty() && (out.empty() || out.back() != s)) out.push_back(s);
    return out;
}

std::string CallStack(const std::string& prefix, SourceLoc caller) {
    if (!caller.file || !*caller.file) return {};
    return Sprintf("CallerStack, %s, File: %v, Line: %v ", prefix, caller.baseName(), caller.line);
}

void InstallInterruptHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) g_signalPipe[0] = g_signalPipe[1] = -1;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
    });
}

void WaitCtrlC() {
    InstallInterruptHandler();
    // Wakes at least every 200 ms: some runtimes (the thread sanitizer among
    // them) run a pending handler only when a call returns.
    while (!g_interrupted) {
        pollfd p{g_signalPipe[0], POLLIN, 0};
        int n = ::poll(&p, g_signalPipe[0] < 0 ? 0 : 1, 200);
        if (n > 0 && (p.revents & POLLIN)) {
            char b;
            (void)::read(g_signalPipe[0], &b, 1);
            break;
        }
    }
    g_interrupted = 0;
}

}  // namespace pellwin::common
