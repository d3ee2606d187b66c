#include "fake_ftps_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace fake_ftps {

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class Done>
bool waitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

FakeFtps::FakeFtps(Options options) : options_(std::move(options)) {}

FakeFtps::~FakeFtps() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ <= 0) return;
    if (!waitFor([this] { return ::waitpid(pid_, nullptr, WNOHANG) != 0; })) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool FakeFtps::start(std::string* why) {
    const std::string portFile = options_.folder + "/port";
    std::vector<std::string> args = {"/usr/bin/python3", FAKE_FTPS_SCRIPT, "--host", options_.host, "--root",
                                     options_.root, "--port-file", portFile, "--ca-file", caFile(), "--mode",
                                     options_.mode, "--rate", std::to_string(options_.rate), "--log",
                                     options_.folder + "/log"};
    if (options_.anonymous) args.push_back("--anonymous");
    int in[2];
    if (::pipe(in) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    const std::string errors = options_.folder + "/stderr";
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (rc != 0) {
        ::close(in[1]);
        pid_ = -1;
        if (why) *why = std::string("cannot start /usr/bin/python3: ") + std::strerror(rc);
        return false;
    }
    stdin_ = in[1];
    // The login goes on standard input, never on the command line.
    const std::string login = options_.user + "\n" + options_.password + "\n";
    if (::write(stdin_, login.data(), login.size()) != ssize_t(login.size())) {
        if (why) *why = "cannot hand the login to fake_ftps.py";
        return false;
    }
    const bool up = waitFor([&] {
        return !readFile(portFile).empty() || ::waitpid(pid_, nullptr, WNOHANG) != 0;
    });
    const long port = std::strtol(readFile(portFile).c_str(), nullptr, 10);
    if (!up || port <= 0 || port > 65535) {
        if (why) *why = "fake_ftps.py wrote no port (python3-pyftpdlib and python3-cryptography installed?)";
        return false;
    }
    port_ = uint16_t(port);
    return true;
}

std::string FakeFtps::log() const { return readFile(options_.folder + "/log"); }

bool FakeFtps::waitForLog(const std::string& needle) const {
    return waitFor([&] { return log().find(needle) != std::string::npos; });
}

}  // namespace fake_ftps
