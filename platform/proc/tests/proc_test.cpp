// PID files, process owners and programs, ending a process, and who listens
// on a port, against real files, real child processes and real sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ostrel/pidfile.h"
#include "ostrel/procinfo.h"
#include "ostrel/tcplisteners.h"
#include "testsupport/wait.h"

extern char** environ;

using namespace ostrel::proc;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
    TempFolder() {
        char pattern[] = "/tmp/proc_test.XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string path;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child that sleeps until it is killed; reaped by the destructor.
struct Sleeper {
    Sleeper() {
        char name[] = "sleep";
        char seconds[] = "600";
        char* argv[] = {name, seconds, nullptr};
        EXPECT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    }
    ~Sleeper() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid = 0;
};

}  // namespace

TEST(PidFile, ContentsAndTheirPid) {
    struct Case {
        const char* content;
        std::optional<pid_t> pid;
    };
    const Case cases[] = {
        {"1234\n", 1234},     {"1234", 1234},        {"2", 2},           {"1", std::nullopt},
        {"0", std::nullopt},  {"-5", std::nullopt},  {"", std::nullopt}, {"\n", std::nullopt},
        {" 12", std::nullopt}, {"12 ", std::nullopt}, {"12\n\n", std::nullopt}, {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt},      {"2147483647", 2147483647},
        {"2147483648", std::nullopt},               {"12abc", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsePidFile(c.content), c.pid) << '"' << c.content << '"';
    }
    EXPECT_EQ(parsePidFile(std::string_view("12\0", 3)), std::nullopt);
}

TEST(PidFile, WrittenPrivateReadBackReplacedAndRemoved) {
    TempFolder folder;
    const std::string path = folder.path + "/helper.pid";
    EXPECT_EQ(readPidFile(path), std::nullopt);
    ASSERT_TRUE(writePidFile(path, 4321));
    EXPECT_EQ(readPidFile(path), 4321);
    EXPECT_EQ(readAll(path), "4321\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(writePidFile(path, 99));
    EXPECT_EQ(readPidFile(path), 99);
    EXPECT_FALSE(fs::exists(path + ".new"));

    std::ofstream(path) << std::string(100000, '7');
    EXPECT_EQ(readPidFile(path), std::nullopt) << "a huge file is no PID file";
    std::ofstream(path) << "garbage";
    EXPECT_EQ(readPidFile(path), std::nullopt);

    EXPECT_TRUE(removePidFile(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(removePidFile(path));
    EXPECT_FALSE(writePidFile(folder.path + "/missing/helper.pid", 5));
}

TEST(PidFile, ALinkInPlaceOfTheFileIsNotFollowed) {
    TempFolder folder;
    const std::string target = folder.path + "/elsewhere";
    std::ofstream(target) << "777\n";
    fs::create_symlink(target, folder.path + "/helper.pid");
    EXPECT_EQ(readPidFile(folder.path + "/helper.pid"), std::nullopt);
    ASSERT_TRUE(writePidFile(folder.path + "/helper.pid", 888));  // replaces the link itself
    EXPECT_EQ(readAll(target), "777\n");
    EXPECT_EQ(readPidFile(folder.path + "/helper.pid"), 888);
}

TEST(PidFile, TheFolderIsTheRuntimeFoldersOrAPrivateTemporaryOne) {
    TempFolder folder;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
    std::string error;
    EXPECT_EQ(pidFileFolder(&error), folder.path + "/ostrel") << error;
    struct stat info {};
    ASSERT_EQ(::stat((folder.path + "/ostrel").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(pidFileFolder(), folder.path + "/ostrel") << "an existing private folder is kept";

    ::chmod((folder.path + "/ostrel").c_str(), 0755);
    EXPECT_EQ(pidFileFolder(&error), "") << "a folder others may read is refused";
    EXPECT_NE(error.find("private"), std::string::npos) << error;

    ::setenv("XDG_RUNTIME_DIR", "relative/path", 1);
    ::setenv("TMPDIR", folder.path.c_str(), 1);
    EXPECT_EQ(pidFileFolder(), folder.path + "/ostrel-" + std::to_string(::getuid()));
    ::unsetenv("TMPDIR");
    if (saved) ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(ProcInfo, OwnerAndProgramOfAChild) {
    Sleeper sleeper;
    ASSERT_GT(sleeper.pid, 0);
    EXPECT_EQ(ownerOf(sleeper.pid), ::getuid());
    char sleepPath[PATH_MAX];
    ASSERT_NE(::realpath("/bin/sleep", sleepPath), nullptr);
    // Exec may not have happened yet right after the spawn.
    ostrel::testsupport::waitUntil([&] { return programOf(sleeper.pid) == std::string(sleepPath); });
    EXPECT_EQ(programOf(sleeper.pid), std::string(sleepPath));
    EXPECT_TRUE(runsProgramOf(sleeper.pid, "/bin/sleep", ::getuid())) << "compared as canonical paths";
    EXPECT_FALSE(runsProgramOf(sleeper.pid, "/bin/true", ::getuid()));
    EXPECT_FALSE(runsProgramOf(sleeper.pid, "/bin/sleep", ::getuid() + 1));
    EXPECT_FALSE(runsProgramOf(sleeper.pid, "/no/such/program", ::getuid()));
    EXPECT_EQ(ownerOf(-1), std::nullopt);
    EXPECT_EQ(programOf(0), std::nullopt);
}

TEST(ProcInfo, KillAndWaitEndsTheProcess) {
    Sleeper sleeper;
    EXPECT_TRUE(killAndWait(sleeper.pid, std::chrono::seconds(30)));
    int status = 0;
    ASSERT_EQ(::waitpid(sleeper.pid, &status, WNOHANG), sleeper.pid) << "it has ended";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(killAndWait(1, std::chrono::milliseconds(10)));
    EXPECT_FALSE(killAndWait(0, std::chrono::milliseconds(10)));
}

TEST(TcpListeners, TableLines) {
    const auto entry =
        parseTcpLine("   3: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 424242 1 "
                     "0000000000000000 100 0 0 10 0");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->localAddress, "0100007F");
    EXPECT_EQ(entry->localPort, 8080);
    EXPECT_EQ(entry->state, 10);
    EXPECT_EQ(entry->inode, 424242u);
    const auto six = parseTcpLine(
        "  0: 00000000000000000000000001000000:0050 00000000000000000000000000000000:0000 0A 00000000:00000000 "
        "00:00000000 00000000  1000        0 77 1 0000000000000000 100 0 0 10 0");
    ASSERT_TRUE(six);
    EXPECT_EQ(six->localPort, 80);
    for (const char* bad : {
             "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode",
             "", "3: 0100007F:1F90", "3: 0100007F1F90 00000000:0000 0A 0 0 0 0 0 1",
             "3: 0100007G:1F90 00000000:0000 0A 0 0 0 0 0 1", "3: 0100007F:10000 00000000:0000 0A 0 0 0 0 0 1",
             "3: 0100007F:1F90 00000000:0000 0A 0 0 0 0 0 -1", "3: 100007F:1F90 00000000:0000 0A 0 0 0 0 0 1",
             "3: 0100007F:1F90 00000000:0000 0A 0 0 0 0 0 99999999999999999999999"}) {
        EXPECT_FALSE(parseTcpLine(bad)) << bad;
    }
}

TEST(TcpListeners, OnlyListenersALoopbackClientReaches) {
    auto line = [](const char* address, const char* port, const char* state, int inode) {
        return std::string("0: ") + address + ":" + port + " 00000000:0000 " + state +
               " 00000000:00000000 00:00000000 00000000 1000 0 " + std::to_string(inode) + " 1\n";
    };
    const std::string v4 = std::string("  sl  local_address ...\n") + line("0100007F", "1F90", "0A", 11) +
                           line("00000000", "1F90", "0A", 12) + line("0101A8C0", "1F90", "0A", 13) +  // 192.168.1.1
                           line("0100007F", "1F91", "0A", 14) + line("0100007F", "1F90", "01", 15);     // established
    const std::string v6 = line("00000000000000000000000001000000", "1F90", "0A", 21) +
                           line("0000000000000000FFFF00000100007F", "1F90", "0A", 22) +
                           line("20010DB8000000000000000000000001", "1F90", "0A", 23) + "garbage line\n";
    EXPECT_EQ(listenerInodes(8080, v4, v6), (std::set<unsigned long>{11, 12, 21, 22}));
    EXPECT_EQ(listenerInodes(8081, v4, v6), std::set<unsigned long>{14});
    EXPECT_TRUE(listenerInodes(9, v4, v6).empty());
    EXPECT_TRUE(reachesLoopback("0100007f"));
    EXPECT_FALSE(reachesLoopback("0200007F"));
}

TEST(TcpListeners, AListeningSocketIsThisProcesssAndNotAChilds) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);
    EXPECT_FALSE(isListenerOf(::getpid(), port)) << "bound is not listening yet";
    ASSERT_EQ(::listen(server, 4), 0);

    struct stat info {};
    ASSERT_EQ(::fstat(server, &info), 0);
    EXPECT_TRUE(socketInodesOf(::getpid()).count(info.st_ino));
    EXPECT_TRUE(isListenerOf(::getpid(), port));
    Sleeper sleeper;
    EXPECT_FALSE(isListenerOf(sleeper.pid, port)) << "the squatter is not the child";
    EXPECT_TRUE(socketInodesOf(-1).empty());
    ::close(server);
    EXPECT_FALSE(isListenerOf(::getpid(), port));
}
