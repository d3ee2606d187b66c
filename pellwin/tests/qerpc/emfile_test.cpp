// Accept failures for lack of descriptors: the server pauses (5 ms growing
// to 1 s) instead of spinning, and serves again once descriptors are free.
// Runs in a child process with a low descriptor limit.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "server_run.h"
#include "support/log_capture.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChildFlag = "PELLWIN_EMFILE_CHILD";

int connectTo(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// A heartbeat over the raw socket comes back.
bool echoes(int fd) {
    const uint8_t hb[2] = {0x38, 0x00};
    if (::send(fd, hb, 2, MSG_NOSIGNAL) != 2) return false;
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t got[2];
    return ::recv(fd, got, 2, MSG_WAITALL) == 2 && got[0] == 0x38;
}

TEST(ServerEmfile, DISABLED_Child) {
    if (!std::getenv(kChildFlag)) GTEST_SKIP() << "runs in the child of ServerEmfile.BacksOffAndRecovers";
    testsupport::LogCapture logs;
    testing::ServerRun run("tcp://127.0.0.1:0", nullptr, nullptr);
    ASSERT_TRUE(logs.WaitFor("RPCTCPServer.Serve", 5s));

    // Client sockets first, moved to high numbers that the limit below
    // leaves alone; then every low number left is used up.
    std::vector<int> clients;
    for (int i = 0; i < 6; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 900 + i);
        ::close(fd);
        clients.push_back(high);
    }
    std::vector<int> filler;
    for (int fd; (fd = ::dup(0)) >= 0 && fd < 880;) filler.push_back(fd);
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    rlim_t saved = lim.rlim_cur;
    lim.rlim_cur = 880;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lim), 0);
    while (true) {
        int fd = ::dup(0);
        if (fd < 0) break;
        filler.push_back(fd);
    }

    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(run.Port());
    ASSERT_EQ(::connect(clients[0], reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(logs.WaitFor("srv.Accept(), error: accept tcp ", 5s, 6, "warn"));
    auto took = std::chrono::steady_clock::now() - t0;
    // Six failures with pauses of 5+10+20+40+80 ms between them: no spinning.
    EXPECT_GE(took, 150ms);
    EXPECT_TRUE(logs.Has("too many open files"));

    // Descriptors come back: the waiting connection is served.
    for (int i = 0; i < 16 && !filler.empty(); ++i) {
        ::close(filler.back());
        filler.pop_back();
    }
    EXPECT_TRUE(echoes(clients[0]));
    for (int fd : filler) ::close(fd);
    lim.rlim_cur = saved;
    ::setrlimit(RLIMIT_NOFILE, &lim);
    for (int fd : clients) ::close(fd);
}

TEST(ServerEmfile, BacksOffAndRecovers) {
    if (std::getenv(kChildFlag)) GTEST_SKIP();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv(kChildFlag, "1", 1);
        ::execl("/proc/self/exe", "/proc/self/exe", "--gtest_also_run_disabled_tests",
                "--gtest_filter=ServerEmfile.DISABLED_Child", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pellwin::qerpc
