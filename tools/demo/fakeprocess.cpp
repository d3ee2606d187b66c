/*
 * Runs a child program with its three standard streams on pipes and waits for its first output
 * line to tell whether it is ready. start() forks, reads up to the first newline and lets the
 * caller's isReady judge the line; on failure it stops the child and keeps the last line of its
 * error output. While the child runs, drain() has to be called from time to time, as a full pipe
 * would block the child's writes. ended() checks without waiting, and stop(), which the destructor
 * also calls, asks first and then kills.
 */
#include "fakeprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace demo {

namespace {

constexpr int kStopMs = 10000;

using Clock = std::chrono::steady_clock;

// Reads what is there now; false once the writer has closed its end.
bool readAvailable(int fd, std::string* keep) {
    char buf[4096];
    // The loop ends at an error or at end of file, so the descriptor must be non-blocking;
    // otherwise read() would wait here for more data.
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (keep != nullptr) keep->append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means that the writer has closed its end and gives false. A negative result,
        // normally EAGAIN, means nothing more for now and gives true.
        return n < 0;
    }
}

// Setting -1 makes a second call harmless; the number could by then belong to another open file.
void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Never negative, because poll() takes a negative timeout as waiting without limit.
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

FakeProcess::~FakeProcess() { stop(); }

bool FakeProcess::start(const std::vector<std::string>& args, const std::function<bool(const std::string&)>& isReady,
                        int timeoutMs) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the spare pipe ends out of the child's program. The copies that dup2
    // makes do not carry the flag, so 0, 1 and 2 stay open.
    if (args.empty() || pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        return false;
    }
    // Built before the fork, because allocating memory in the child is not async-signal-safe. The
    // pointers refer to the strings in args.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the parent died before prctl() took effect, no signal would come; a changed parent
        // id reveals that case.
        if (getppid() != parent) _exit(127);
        // The signal mask is inherited through fork and exec, so a blocked SIGTERM would otherwise
        // stay blocked in the child and stop() would have to wait and kill.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held a write end itself, it would not see
    // end of file after the child closes its output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return false;
    }
    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    for (int fd : {out_, err_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    // One deadline covers the whole wait, so a child that sends a few bytes at a time cannot
    // extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    for (;;) {
        const size_t newline = text.find('\n');
        if (newline != std::string::npos) {
            line_ = text.substr(0, newline);
            break;
        }
        pollfd p{out_, POLLIN, 0};
        const int rc = poll(&p, 1, msLeft(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break;
        char buf[256];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of file before a newline leaves line_ without this run's text.
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    if (line_.empty() || !isReady(line_)) {
        // Kept past the stop: what it wrote before it ended is still there.
        int errors = err_;
        // With -1 in place stop() leaves this descriptor open, and it can still be read
        // afterwards.
        err_ = -1;
        stop();
        std::string text;
        readAvailable(errors, &text);
        closeFd(errors);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        // Takes the last line: for "a\nb" the newline is at 1 and the text from 2 is "b". Without
        // a newline, npos + 1 wraps to 0 and the whole text is kept.
        error_ = text.substr(text.rfind('\n') + 1);
        return false;
    }
    return true;
}

void FakeProcess::drain() {
    if (out_ >= 0 && !readAvailable(out_, nullptr)) closeFd(out_);
    if (err_ >= 0 && !readAvailable(err_, nullptr)) closeFd(err_);
}

bool FakeProcess::ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t rc = waitpid(pid_, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, so it counts as ended too. Clearing
    // pid_ keeps stop() from signalling a number the system may have given to another process.
    if (rc == pid_ || (rc < 0 && errno == ECHILD)) {
        pid_ = -1;
        return true;
    }
    return false;
}

void FakeProcess::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        closeFd(in_);
        const auto deadline = Clock::now() + std::chrono::milliseconds(kStopMs);
        while (!ended()) {
            if (msLeft(deadline) == 0) {
                kill(pid_, SIGKILL);
                // SIGKILL cannot be caught or ignored, so this waits without a time limit; it also
                // collects the exit status and leaves no zombie.
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                break;
            }
            usleep(20 * 1000);
        }
    }
    // Also reached when the child had already ended, since ended() leaves the pipes open.
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
}

}  // namespace demo
