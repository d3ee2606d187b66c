// GetToFile of a 32 MiB object from the fake storage service, over https
// and plain http, through both providers' clients, and an alert fetch of a
// cloud media file (thumbnail, then the rest), beside a bare loopback
// TCP copy of the same bytes; peak memory should stay flat in the object
// size.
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
#include "cloudaccess/cloudaccess.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "oss/alioss/alioss.h"
#include "oss/txoss/txoss.h"
#include "oss/core/settings.h"
#include "peak_memory.h"
#include "support/test_pki.h"

namespace {

using namespace pellwin;
using Clock = std::chrono::steady_clock;

constexpr size_t kObject = 32u << 20;

// Certificate and key come from the same test PKI whose CA startFake gives to the clients, which
// is what lets their verification succeed. Both load calls throw if a file can't be read.
std::shared_ptr<boost::asio::ssl::context> serverTls() {
    auto tls = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    tls->use_certificate_chain_file(testsupport::Pki().storageCert);
    tls->use_private_key_file(testsupport::Pki().storageKey, boost::asio::ssl::context::pem);
    return tls;
}

// The fake with the settings pointed at it; false when it did not start.
bool startFake(fake_object_storage::FakeObjectStorage& fake, bool tls) {
    // The fake must be started first, because the resolve entries need its port. The id and secret
    // have to equal those the benchmarks put into their client configurations.
    fake_object_storage::Options o;
    o.accessId = "bench-id";
    o.secret = "bench-secret";
    if (tls) o.tls = serverTls();
    if (!fake.start(o)) return false;
    oss::core::StorageSettings s;
    s.http.caFile = testsupport::Pki().caCert;
    const std::string at = "127.0.0.1:" + std::to_string(fake.port());
    // Maps host name patterns to the fake's loopback address, so the made-up test domains need no
    // DNS. For example, b-1250000000.cos.ap-x.tcos.test falls under the second pattern.
    s.http.resolve = {{"*.oss.test", at}, {"*.cos.ap-x.tcos.test", at}};
    // The settings are shared by the whole process, so this has to run before a client makes its
    // requests, and a later benchmark's call replaces them with its own port.
    oss::core::SetStorageSettings(s);
    return true;
}

// range(0): 1 https, 0 http; range(1): 1 provider A, 3 provider B.
void BM_GetToFile(benchmark::State& state) {
    const bool tls = state.range(0) == 1;
    const bool tx = state.range(1) == 3;
    fake_object_storage::FakeObjectStorage fake;
    if (!startFake(fake, tls)) {
        state.SkipWithError("fake storage did not start");
        return;
    }
    oss::core::Config c;
    c.AccessID = "bench-id";
    c.AccessKey = "bench-secret";
    if (tx) {
        // For this provider the bucket is the first label of the endpoint's host name, so the two
        // strings must agree. The other branch passes it in the Bucket field instead.
        fake.putObject("b-1250000000", "big", std::string(kObject, 'o'));
        c.Endpoint = std::string(tls ? "https" : "http") + "://b-1250000000.cos.ap-x.tcos.test";
    } else {
        fake.putObject("bkt", "big", std::string(kObject, 'o'));
        c.Endpoint = tls ? "oss.test" : "http://oss.test";
        c.Bucket = "bkt";
    }
    auto client = tx ? oss::txoss::NewOssClientAndSetGlobal(c).value() : oss::alioss::NewOssClient(c).value();
    // The process id in the name keeps two runs at the same time from writing to one file.
    const std::string file = std::filesystem::temp_directory_path() / ("bench-oss-" + std::to_string(::getpid()));
    // The fake holds the object and a copy of each answer: count from here.
    const double rssBefore = ostrel::bench::peakRssMiB();
    for (auto _ : state) {
        auto t0 = Clock::now();
        Status st = client->GetToFile("big", file);
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!st) {
            state.SkipWithError(st.error().text().c_str());
            // Leaves only the loop, so the file is still removed and the fake stopped.
            break;
        }
        // Assigned, not summed: after three iterations the counter holds the rate of the last one.
        state.counters["MB_per_s"] = static_cast<double>(kObject) / 1e6 / secs;
    }
    std::filesystem::remove(file);
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
    state.counters["peak_rss_before_MiB"] = rssBefore;
    fake.stop();
}
// Provider A runs over https and http, provider B over https only. Wall-clock time is used because
// a transfer spends much of its time waiting, which CPU time would miss.
BENCHMARK(BM_GetToFile)->Args({1, 1})->Args({0, 1})->Args({1, 3})->ArgNames({"https", "provider"})->Iterations(3)->UseRealTime();

// An alert of provider B: the thumbnail from the head of a cloud media file
// as large as the container allows (just under 16 MiB), then the rest of the
// file appended to the cache.
void BM_AlertFetch(benchmark::State& state) {
    fake_object_storage::FakeObjectStorage fake;
    if (!startFake(fake, true)) {
        state.SkipWithError("fake storage did not start");
        return;
    }
    qorvcloud::QorvFile w;
    qorvcloud::Header h;
    h.Var = 3;
    // In milliseconds; divided by 1000 it gives 1704448800, the number in the object's name and
    // the last integer of the alert below.
    h.StartTimems = 1704448800000;
    h.Image = 1;
    h.ImageCount = 1;
    (void)w.SetAVFormat(h);
    (void)w.AppendJPG(Bytes(20000, 0xAB));
    // As many 64 KiB frames as the container's 24-bit offsets allow.
    for (uint32_t i = 0; i < kObject / 65536; ++i) {
        // Timestamps are 40 ms apart, which is 25 frames per second. The loop would allow 512
        // frames, but 24-bit offsets reach 16 MiB, the size of 256 bare frames, so the container
        // refuses one earlier and the break ends the filling.
        qorvcloud::AVHeader fh;
        fh.AV = 1;
        fh.Timems = i * 40;
        if (!w.AppendAVFrame(Bytes(65536, uint8_t(i)), fh)) break;
    }
    auto packed = w.Pack();
    if (!packed) {
        state.SkipWithError(packed.error().text().c_str());
        return;
    }
    const Bytes object = std::move(packed.value());
    fake.putObject("b-1250000000", "D-7/2024-1-5/1704448800.qorv", std::string(object.begin(), object.end()));
    cloudaccess::AlertInfo alert;
    alert.set_cs_state(1);
    // The order of these values matters, since they are read by position in a repeated field.
    for (int64_t v : {7, 0, 0, 1, 1704448800}) alert.add_pint(v);
    alert.add_pstr("https://b-1250000000.cos.ap-x.myqcloud.com/D-7/2024-1-5/1704448800.qorv");
    // The size and thumbnail length must describe the object stored above: the whole packed file,
    // and the 20000 bytes given to AppendJPG.
    alert.set_clouds_size(static_cast<int32_t>(object.size()));
    alert.set_img_length(20000);
    cloudaccess::OssConfig conf;
    conf.ProviderType = 3;
    // This host, unlike the one in the alert's URL, is covered by the resolve patterns of
    // startFake. The path in the URL is the key the object was stored under.
    conf.Endpoint = "https://b-1250000000.cos.ap-x.tcos.test";
    conf.AccessKeyid = "bench-id";
    conf.AccessKeysecret = "bench-secret";
    const std::string cache = std::filesystem::temp_directory_path() / ("bench-alert-" + std::to_string(::getpid()));
    const double rssBefore = ostrel::bench::peakRssMiB();
    for (auto _ : state) {
        // Clearing the cache makes every iteration start without the files of the one before. It
        // runs before t0, so it is outside MB_per_s, though the benchmark's own time includes it.
        std::filesystem::remove_all(cache);
        cloudaccess::CloudAccess ca(cloudaccess::CloudSettings{cache, 0, 0});
        (void)ca.OssConfig("D-7", conf);
        auto t0 = Clock::now();
        // The image call must come first: the second call then has only the rest of the file to
        // add. The rate counts the object's size once for both.
        auto image = ca.OssAlertFileGetImage(alert);
        auto whole = ca.OssAlertFileGet(alert);
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        // Err tests true on success, so error() is read only from a result that failed, the
        // image's first.
        if (!image.Err || !whole.Err) {
            state.SkipWithError((!image.Err ? image.Err : whole.Err).error().text().c_str());
            break;
        }
        state.counters["MB_per_s"] = static_cast<double>(object.size()) / 1e6 / secs;
    }
    std::filesystem::remove_all(cache);
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
    state.counters["peak_rss_before_MiB"] = rssBefore;
    fake.stop();
}
BENCHMARK(BM_AlertFetch)->Iterations(3)->UseRealTime();

// The baseline: the same bytes through a bare loopback TCP connection.
void BM_BaselineLoopbackCopy(benchmark::State& state) {
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lfd, 1);
    // The socket was bound with port 0, so the kernel chose a free one. Reading the address back
    // into a gives connect() the real port.
    socklen_t len = sizeof a;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    int out = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // One thread can connect and then accept, because the kernel completes the handshake through
    // the listen backlog.
    int in = ::accept(lfd, nullptr, nullptr);
    for (auto _ : state) {
        // Reading needs its own thread: with nobody draining the connection, send() would block
        // once the socket buffers were full.
        std::thread reader([&] {
            std::vector<char> buf(65536);
            size_t got = 0;
            // The connection stays open between iterations, so the end of a pass is known by its
            // byte count, not by a close. recv() may return less than a full buffer.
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
        // Joining before the clock is read makes the time cover the last byte received, not just
        // the last one handed to the kernel.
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
