/*
 * Runs an RTSP server script as a child process and talks to it over its standard input and
 * output. start passes the options as arguments and takes the port from the first line printed;
 * command writes one line and expects "ok" back. Closing the pipes in the destructor tells the
 * child to end, and reap kills it if it does not. The same spawn, readUntil and reap also run
 * ffprobe and collect its output.
 */
#include "rtsp_peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// POSIX leaves it to the program to declare this; it passes the parent's environment on to the
// child.
extern char** environ;

namespace rtsp_peer {

namespace {

// Limits the wait for the port line, for each command's answer and for a whole ffprobe run.
constexpr int kStartMs = 60000;

// Runs argv with stdin and stdout on pipes; the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& args, int& toChild, int& fromChild, bool discardStderr) {
    // Close-on-exec, so that a later child does not hold this one's standard
    // input open: a peer ends only when its input closes.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so descriptors 0 and 1 survive the exec while the
    // original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (discardStderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the call; posix_spawn needs the null entry at
    // the end.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up the child's ends: with out[1] still open here, readUntil would never
    // see the end of the output.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return -1;
    }
    toChild = in[1];
    fromChild = out[0];
    return pid;
}

// Reads from `fd` until EOF, a newline when `line` is set, or the deadline.
std::string readUntil(int fd, bool line, int ms) {
    std::string text;
    // Fixed once, so output that trickles in does not extend the total wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return text;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        // A timeout returns what has arrived so far, just as the end of input does; callers judge
        // by the text alone.
        if (r <= 0) return text;
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return text;
        text.append(buf, static_cast<size_t>(n));
        // Whatever follows the newline in the same read is dropped, so "ok\nmore" yields "ok".
        // This suits a peer that prints one line per answer.
        if (line && text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
    }
}

void reap(pid_t pid, int graceMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        int status = 0;
        // Zero means still running; the pid or an error means there is nothing left to wait for.
        if (waitpid(pid, &status, WNOHANG) != 0) return;
        if (std::chrono::steady_clock::now() >= until) break;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    // The blocking wait after the kill collects the child, so no zombie remains.
    waitpid(pid, nullptr, 0);
}

}  // namespace

RtspPeer::RtspPeer(Options options) : options_(std::move(options)) {}

RtspPeer::~RtspPeer() {
    // Closing the input comes first because it is the child's signal to end; it then has ten
    // seconds before it is killed.
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
    // Keeps the -1 of a failed spawn away from waitpid and kill, where it would mean any child and
    // every process.
    if (pid_ > 0) reap(pid_, 10000);
}

bool RtspPeer::start(std::string* why) {
    std::vector<std::string> args = {"/usr/bin/python3", RTSP_PEER_SCRIPT, "--auth", options_.auth};
    if (!options_.user.empty()) args.insert(args.end(), {"--user", options_.user});
    args.insert(args.end(), {"--password", options_.password});
    for (const auto& a : options_.accounts) args.insert(args.end(), {"--account", a.first, a.second});
    for (const auto& m : options_.mounts) args.insert(args.end(), {"--mount", m});
    // Without a port the option is left out; in both cases the port that counts is the one the
    // script prints.
    if (options_.port > 0) args.insert(args.end(), {"--port", std::to_string(options_.port)});
    int out = -1;
    pid_ = spawn(args, stdin_, out, false);
    if (pid_ < 0) {
        if (why) *why = std::string("cannot start /usr/bin/python3: ") + std::strerror(errno);
        return false;
    }
    stdout_ = out;
    const std::string line = readUntil(out, true, kStartMs);
    const long port = std::strtol(line.c_str(), nullptr, 10);
    // strtol gives 0 for text without digits, so an empty line after a timeout or an early exit
    // fails here too. The child is left for the destructor to end.
    if (port <= 0 || port > 65535) {
        if (why) *why = "rtsp_peer.py printed no port (python3-gi and gir1.2-gst-rtsp-server-1.0 installed?)";
        return false;
    }
    port_ = static_cast<uint16_t>(port);
    return true;
}

std::string RtspPeer::url(const std::string& path) const {
    return "rtsp://127.0.0.1:" + std::to_string(port_) + path;
}

bool RtspPeer::command(const std::string& line) {
    if (stdin_ < 0 || stdout_ < 0) return false;
    const std::string text = line + "\n";
    if (write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    // Blocks until the peer answers; any other line, a timeout or a closed pipe counts as failure.
    return readUntil(stdout_, true, kStartMs) == "ok";
}

namespace {

// ffprobe over RTSP/TCP with the extra arguments, its CSV output.
std::string runFfprobe(const std::string& url, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"/usr/bin/ffprobe", "-v", "error", "-rtsp_transport", "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-of", "csv=p=0", url});
    int in = -1, out = -1;
    const pid_t pid = spawn(args, in, out, true);
    if (pid < 0) return std::string();
    // ffprobe gets no input, so its standard input is closed at once.
    close(in);
    const std::string text = readUntil(out, false, kStartMs);
    // Closed before reaping, so an ffprobe still writing at the deadline gets a broken pipe
    // instead of blocking on a full one.
    close(out);
    reap(pid, 1000);
    return text;
}

}  // namespace

// timeoutUs is ffprobe's own network timeout in microseconds, so 5000000 is five seconds; the
// overall limit in runFfprobe still applies.
std::string ffprobeStreams(const std::string& url, long timeoutUs) {
    return runFfprobe(url, {"-timeout", std::to_string(timeoutUs), "-show_entries",
                            "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels"});
}

// Passes no network timeout, so only the overall limit ends a stalled connection.
std::string ffprobeCodecs(const std::string& url) { return runFfprobe(url, {"-show_entries", "stream=codec_name"}); }

}  // namespace rtsp_peer
