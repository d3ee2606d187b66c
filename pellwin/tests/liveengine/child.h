// Child processes for the tests that use FFmpeg's own tools as peers: each
// bounded by a time-out, ended by its own pid, its stderr kept for the
// failure text.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/wait.h"

extern char** environ;

namespace pellwin::liveengine::testing {

class Child {
public:
    // Starts argv[0] (a path) with the arguments; stdout and stderr go to
    // files in `dir`.
    Child(const std::vector<std::string>& argv, const std::string& dir, const std::string& tag)
        : out_(dir + "/" + tag + ".out"), err_(dir + "/" + tag + ".err") {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Child() { Kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    // The exit code once it ended within the time-out; -1 when it was killed
    // for running too long, -2 when it could not start.
    int Wait(std::chrono::seconds timeout) {
        if (pid_ <= 0) return code_ == 0 && pid_ < 0 ? -2 : code_;
        int status = 0;
        const bool ended = ostrel::testsupport::waitUntil(
            [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
            std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
        if (!ended) {
            Kill();
            code_ = -1;
            return code_;
        }
        pid_ = 0;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    std::string Stdout() const { return read(out_); }
    std::string Stderr() const { return read(err_); }

private:
    static std::string read(const std::string& path) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    pid_t pid_ = -1;
    int code_ = 0;
    std::string out_, err_;
};

// A folder of its own for one test, removed with the object.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/liveengine_XXXXXX";
        path = ::mkdtemp(t) ? t : "/tmp";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace pellwin::liveengine::testing
