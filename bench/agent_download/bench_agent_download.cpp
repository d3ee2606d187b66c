// A 200 MiB converted recording downloaded over loopback through the
// agent's cloud-file route, beside a plain sendfile of the same file to a
// loopback socket: MB/s of each and the process's peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "baselib/common/format.h"
#include "controller/cloudpaths.h"
#include "controller/httpc/cloudfiledown.h"
#include "quiet_log.h"
#include "peak_memory.h"
#include "support/agent_under_test.h"

using namespace pellwin;

namespace {

constexpr uint64_t kSize = 200ull << 20;

int connectLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes; the byte count.
uint64_t drain(int fd) {
    std::vector<char> buf(256 * 1024);
    uint64_t n = 0;
    for (;;) {
        const long got = ::recv(fd, buf.data(), buf.size(), 0);
        if (got <= 0) return n;
        n += static_cast<uint64_t>(got);
    }
}

// The agent with one session and a file of kSize bytes where the route
// finds it.
class DownloadWorld {
public:
    DownloadWorld() {
        testsupport::AgentOptions o;
        o.runmode = "prod";
        o.moreRoutes = [](httpserver::Server& s) {
            s.Routes().Add("/v3/useragent/cloudfiledown",
                           httpserver::Make<controller::httpc::HandleCloudFileDownController>(),
                           "HandleCloudFileDownController");
        };
        agent_ = std::make_unique<testsupport::AgentUnderTest>(o);
        if (!agent_->Started()) {
            error_ = agent_->StartError();
            return;
        }
        sid_ = agent_->CreateSession();
        const std::string dir = controller::GetCloudDownPath() + "/BENCH";
        std::filesystem::create_directories(dir);
        path_ = dir + "/BENCH_1.mp4";
        const int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        std::vector<char> block(1 << 20, 'v');
        for (uint64_t done = 0; fd >= 0 && done < kSize; done += block.size())
            if (::write(fd, block.data(), block.size()) != static_cast<long>(block.size())) error_ = "short write";
        if (fd < 0) error_ = "no file";
        else ::close(fd);
    }
    ~DownloadWorld() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        testsupport::AgentUnderTest::ClearSessions();
        agent_.reset();
    }
    bool Ready(benchmark::State& state) {
        if (!error_.empty()) state.SkipWithError(error_.c_str());
        return error_.empty();
    }
    uint16_t Port() const { return agent_->Port(); }
    const std::string& Token() const { return agent_->Token(); }
    const std::string& Sid() const { return sid_; }
    const std::string& Path() const { return path_; }

private:
    ostrel::bench::QuietLog quiet_;
    std::unique_ptr<testsupport::AgentUnderTest> agent_;
    std::string sid_, path_, error_;
};

void BM_CloudFileDownRoute(benchmark::State& state) {
    DownloadWorld w;
    if (!w.Ready(state)) return;
    const std::string req = Sprintf(
        "GET /v3/useragent/cloudfiledown?file_id=1&did=BENCH&is_web=true&session_id=%s HTTP/1.1\r\n"
        "Host: x\r\nX-Pellwin-Token: %s\r\nConnection: close\r\n\r\n",
        w.Sid(), w.Token());
    for (auto _ : state) {
        const int fd = connectLoopback(w.Port());
        if (fd < 0 || ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<long>(req.size())) {
            state.SkipWithError("no connection");
            break;
        }
        if (drain(fd) < kSize) state.SkipWithError("short download");
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(kSize) * state.iterations());
    reportPeakMemory(state);
}
BENCHMARK(BM_CloudFileDownRoute)->Iterations(3)->UseRealTime();

// The baseline: the kernel copying the same file to a loopback socket.
void BM_SendfileBaseline(benchmark::State& state) {
    DownloadWorld w;
    if (!w.Ready(state)) return;
    const int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lfd, 4);
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    for (auto _ : state) {
        std::thread server([&] {
            const int cfd = ::accept(lfd, nullptr, nullptr);
            const int file = ::open(w.Path().c_str(), O_RDONLY | O_CLOEXEC);
            off_t off = 0;
            while (off < static_cast<off_t>(kSize))
                if (::sendfile(cfd, file, &off, kSize - static_cast<uint64_t>(off)) <= 0) break;
            ::close(file);
            ::close(cfd);
        });
        const int fd = connectLoopback(ntohs(a.sin_port));
        if (drain(fd) < kSize) state.SkipWithError("short copy");
        ::close(fd);
        server.join();
    }
    ::close(lfd);
    state.SetBytesProcessed(static_cast<int64_t>(kSize) * state.iterations());
    reportPeakMemory(state);
}
BENCHMARK(BM_SendfileBaseline)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
