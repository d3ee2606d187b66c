#include "testnet_support.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace testnet {

std::string scriptPath() { return OSTREL_TESTNET_SCRIPT; }

CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env, int timeoutSeconds) {
    CommandResult result;
    int pipeFds[2];
    if (argv.empty() || pipe(pipeFds) != 0) return result;
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setpgid(0, 0);
        for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buf[4096];
    bool open = true;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd pfd{pipeFds[0], POLLIN, 0};
        int ready = poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n > 0) result.output.append(buf, static_cast<size_t>(n));
        else open = false;
    }
    close(pipeFds[0]);
    int status = 0;
    if (open) {
        kill(-pid, SIGKILL);  // the whole group: the fixture and what it started
        waitpid(pid, &status, 0);
        return result;
    }
    waitpid(pid, &status, 0);
    result.finished = true;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

int peerPid() {
    const char* text = std::getenv("TESTNET_PEER_PID");
    return text ? std::atoi(text) : 0;
}

bool runInPeerNamespace(const std::function<void()>& fn, std::string* error) {
    int pid = peerPid();
    if (pid <= 0) {
        if (error) *error = "TESTNET_PEER_PID is not set";
        return false;
    }
    std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bool joined = false;
    std::string reason;
    // A network namespace is per thread: only this thread moves, and the
    // sockets it opens stay in the peer namespace afterwards.
    std::thread worker([&] {
        if (setns(fd, CLONE_NEWNET) != 0) {
            reason = std::string("setns: ") + std::strerror(errno);
            return;
        }
        joined = true;
        fn();
    });
    worker.join();
    close(fd);
    if (!joined && error) *error = reason;
    return joined;
}

bool interfaceMac(const std::string& name, uint8_t mac[6]) {
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return false;
    ifreq req{};
    std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", name.c_str());
    bool ok = ioctl(sock, SIOCGIFHWADDR, &req) == 0;
    if (ok) std::memcpy(mac, req.ifr_hwaddr.sa_data, 6);
    close(sock);
    return ok;
}

int interfaceIndex(const std::string& name) { return static_cast<int>(if_nametoindex(name.c_str())); }

}  // namespace testnet
