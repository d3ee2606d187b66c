// GetToFile of a 32 MiB object from the fake storage service, over https
// and plain http, beside a bare loopback TCP copy of the same bytes; peak
// memory should stay flat in the object size.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "fake_object_storage/object_storage.h"
#include "oss/alioss/alioss.h"
#include "oss/core/settings.h"
#include "peak_memory.h"
#include "support/test_pki.h"

namespace {

using namespace pellwin;
using Clock = std::chrono::steady_clock;

constexpr size_t kObject = 32u << 20;

void BM_GetToFile(benchmark::State& state) {
    const bool tls = state.range(0) == 1;
    fake_object_storage::FakeObjectStorage fake;
    fake_object_storage::Options o;
    o.accessId = "bench-id";
    o.secret = "bench-secret";
    if (tls) {
        o.tls = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
        o.tls->use_certificate_chain_file(testsupport::Pki().storageCert);
        o.tls->use_private_key_file(testsupport::Pki().storageKey, boost::asio::ssl::context::pem);
    }
    if (!fake.start(o)) {
        state.SkipWithError("fake storage did not start");
        return;
    }
    fake.putObject("bkt", "big", std::string(kObject, 'o'));
    oss::core::StorageSettings s;
    s.http.caFile = testsupport::Pki().caCert;
    s.http.resolve = {{"*.oss.test", "127.0.0.1:" + std::to_string(fake.port())}};
    oss::core::SetStorageSettings(s);
    oss::core::Config c;
    c.Endpoint = tls ? "oss.test" : "http://oss.test";
    c.AccessID = o.accessId;
    c.AccessKey = o.secret;
    c.Bucket = "bkt";
    auto client = oss::alioss::NewOssClient(c).value();
    const std::string file = std::filesystem::temp_directory_path() / ("bench-oss-" + std::to_string(::getpid()));
    // The fake holds the object and a copy of each answer: count from here.
    const double rssBefore = ostrel::bench::peakRssMiB();
    for (auto _ : state) {
        auto t0 = Clock::now();
        Status st = client->GetToFile("big", file);
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!st) {
            state.SkipWithError(st.error().text().c_str());
            break;
        }
        state.counters["MB_per_s"] = static_cast<double>(kObject) / 1e6 / secs;
    }
    std::filesystem::remove(file);
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
    state.counters["peak_rss_before_MiB"] = rssBefore;
    fake.stop();
}
BENCHMARK(BM_GetToFile)->Arg(1)->Arg(0)->ArgName("https")->Iterations(3)->UseRealTime();

// The baseline: the same bytes through a bare loopback TCP connection.
void BM_BaselineLoopbackCopy(benchmark::State& state) {
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lfd, 1);
    socklen_t len = sizeof a;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    int out = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int in = ::accept(lfd, nullptr, nullptr);
    for (auto _ : state) {
        std::thread reader([&] {
            std::vector<char> buf(65536);
            size_t got = 0;
            while (got < kObject) {
                const long n = ::recv(in, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
        });
        std::vector<char> chunk(65536, 'o');
        auto t0 = Clock::now();
        for (size_t sent = 0; sent < kObject;) {
            const long n = ::send(out, chunk.data(), chunk.size(), 0);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        reader.join();
        state.counters["MB_per_s"] = static_cast<double>(kObject) / 1e6 /
                                     std::chrono::duration<double>(Clock::now() - t0).count();
    }
    ::close(out);
    ::close(in);
    ::close(lfd);
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_BaselineLoopbackCopy)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
