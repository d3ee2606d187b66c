// The built agent as a child process: its own arguments and environment,
// its output in files of a temporary folder, ended by its own pid.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/wait.h"

extern char** environ;

namespace pellwin::app::testing {

// A folder of its own for one test, removed with the object.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/pellwin_app_XXXXXX";
        path = ::mkdtemp(t) ? t : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name, const std::string& text) const {
        const std::string p = path + "/" + name;
        std::ofstream(p) << text;
        return p;
    }
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The program under test: PELLWIN_PROGRAM of the test's environment.
inline std::string AgentProgram() {
    const char* p = std::getenv("PELLWIN_PROGRAM");
    return p ? p : "";
}

class AgentProcess {
public:
    // `env` is added to (or replaces in) the test's own environment.
    AgentProcess(const std::vector<std::string>& args, const std::string& dir,
                 const std::map<std::string, std::string>& env = {})
        : out_(dir + "/agent.out"), err_(dir + "/agent.err") {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            if (!env.count(kv.substr(0, kv.find('=')))) envText.push_back(kv);
        }
        for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);

        std::vector<std::string> argvText{AgentProgram()};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Its working folder is the test's, where the live server may write.
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~AgentProcess() { Kill(); }
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    bool Started() const { return pid_ > 0 || exited_; }
    pid_t Pid() const { return pid_; }

    // The exit code once it ended within the time-out (128 + signal when a
    // signal ended it); -1 when it was still running and has been killed.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
        if (!ostrel::testsupport::waitUntil([&] { return reaped(); }, timeout, std::chrono::milliseconds(10))) {
            Kill();
            return -1;
        }
        return code_;
    }
    // Whether it has ended (without waiting).
    bool Ended() { return reaped(); }
    void Signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    std::string Stdout() const { return ReadAll(out_); }
    std::string Stderr() const { return ReadAll(err_); }
    std::string Output() const { return Stdout() + Stderr(); }
    // True once the output holds the text; false when the program ended or
    // the time-out passed first.
    bool WaitOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
        auto has = [&] { return Output().find(text) != std::string::npos; };
        (void)ostrel::testsupport::waitUntil([&] { return has() || reaped(); }, timeout,
                                             std::chrono::milliseconds(10));
        return has();
    }

private:
    // Whether the program has ended, collecting its code when it just did.
    bool reaped() {
        if (exited_) return true;
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        exited_ = true;
        pid_ = 0;
        return true;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = 0;
    std::string out_, err_;
};

}  // namespace pellwin::app::testing
