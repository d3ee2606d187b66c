/*
 * Runs ffprobe as a child process with its output and error streams on two pipes, drains both,
 * collects the exit status and sums the frame counts per stream type. Draining comes before
 * waitpid(), since a child blocked on a full pipe would never exit. When a pipe or the spawn
 * fails, the result comes back with ran false and no frames.
 */
#include "support/ffprobeframes.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

extern char** environ;

namespace meltra_test {

namespace {

// Reads both descriptors until their writer closes them, whichever speaks:
// a broken file can make the prober print more errors than a pipe holds.
void readBoth(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[2] = {&out, &err};
    int open = 2;
    char block[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up too: read() then gives the remaining bytes and
            // at last 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, block, sizeof block);
            if (n > 0) {
                into[i]->append(block, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll() skips negative descriptors, so a finished stream no longer wakes the
                // loop. The caller still closes the real descriptor.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProbedFrames probeFrames(const std::string& path) {
    ProbedFrames probed;
    int out[2], err[2];
    if (pipe(out) != 0) return probed;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return probed;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> args = {"/usr/bin/ffprobe", "-v",  "error", "-count_frames", "-show_entries",
                                     "stream=codec_type,nb_read_frames", "-of", "csv=p=0", path};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change until the spawn is done.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write ends, or the reads would never see the end of the streams.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        return probed;
    }
    std::string lines;
    readBoth(out[0], err[0], lines, probed.errors);
    close(out[0]);
    close(err[0]);
    int status = 0;
    // True for any exit code, including an error exit; a child ended by a signal leaves it false.
    probed.ran = waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        // Streams of one type add up: "audio,40" and "audio,2" give 42. Text that is not a number
        // counts as 0.
        probed.frames[line.substr(0, comma)] += std::atoi(line.c_str() + comma + 1);
    }
    return probed;
}

}  // namespace meltra_test
