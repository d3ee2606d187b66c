// The account's device list of 500 devices against the fake cloud over
// HTTPS (the agent session made ready through the fake agent):
//   httpGetDevices, paged by 50 with one data-point request per device,
//   one after the other on this thread;
//   httpGetDevicesAsync, pages of 20 posted at once, the online queries in
//   the thread pool, until every device has arrived;
//   baseline: the same number of HTTPS POSTs (a new TLS connection each)
//   made one after the other with a bare Beast client.
// Figures: seconds per list, requests per second, peak memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>


#include "core_cloud/qorv/qorvnetsdk.h"
#include "cloud_account_world.h"
#include "fake_cloud.h"
#include "peak_memory.h"

namespace {

constexpr int kDevices = 500;
// 10 pages, 500 data-point requests.
constexpr int kSyncRequests = kDevices / 50 + kDevices;
fake_cloud::FakeCloud* g_cloud = nullptr;

void figures(benchmark::State& state, int requestsPerList) {
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * requestsPerList, benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}

void BM_HttpGetDevices500(benchmark::State& state) {
    for (auto _ : state) {
        QList<QorvDeviceParam> list;
        if (QorvNetSDK::Instance()->httpGetDevices(list) != 0 || list.size() != kDevices) {
            state.SkipWithError("device list failed");
            break;
        }
    }
    figures(state, kSyncRequests);
}
BENCHMARK(BM_HttpGetDevices500)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_HttpGetDevicesAsync500(benchmark::State& state) {
    int arrived = 0;
    QObject counter;
    QObject::connect(QorvNetSDK::Instance(), &QorvNetSDK::sig_deviceSrched, &counter,
                     [&](const QorvDeviceParam&) { ++arrived; });
    for (auto _ : state) {
        arrived = 0;
        if (QorvNetSDK::Instance()->httpGetDevicesAsync() != 0) {
            state.SkipWithError("async list failed");
            break;
        }
        QElapsedTimer t;
        t.start();
        while (arrived < kDevices && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (arrived < kDevices) {
            state.SkipWithError("devices missing");
            break;
        }
    }
    // One statistics request, 25 pages, 500 data-point requests.
    figures(state, 1 + kDevices / 20 + kDevices);
}
BENCHMARK(BM_HttpGetDevicesAsync500)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// Baseline: as many HTTPS POSTs, each on a new TLS connection, with a bare client.
void BM_BaselineBeastHttps(benchmark::State& state) {
    namespace asio = boost::asio;
    namespace http = boost::beast::http;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.load_verify_file(g_cloud->caFile());
    tls.set_verify_mode(asio::ssl::verify_peer);
    const auto ep =
        asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(g_cloud->port()));
    for (auto _ : state) {
        for (int i = 0; i < kSyncRequests; ++i) {
            asio::io_context io;
            boost::beast::ssl_stream<boost::beast::tcp_stream> s(io, tls);
            boost::beast::error_code ec;
            boost::beast::get_lowest_layer(s).connect(ep, ec);
            if (!ec) s.handshake(asio::ssl::stream_base::client, ec);
            http::request<http::string_body> req(http::verb::post, "/v3/userdevice/devicestatistics", 11);
            req.set(http::field::host, "127.0.0.1");
            req.set(http::field::content_type, "application/json");
            req.keep_alive(false);
            req.body() = R"({"access_token":"bench"})";
            req.prepare_payload();
            if (!ec) http::write(s, req, ec);
            boost::beast::flat_buffer buf;
            http::response<http::string_body> res;
            if (!ec) http::read(s, buf, res, ec);
            if (ec) {
                state.SkipWithError("baseline request failed");
                return;
            }
        }
    }
    figures(state, kSyncRequests);
}
BENCHMARK(BM_BaselineBeastHttps)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ostrel::bench::CloudAccountWorld world;
    std::vector<fake_cloud::Device> devices;
    for (int i = 0; i < kDevices; ++i) devices.push_back({"QV" + std::to_string(i), "cam", "M1", 2});
    if (!world.start(devices)) return 1;
    g_cloud = &world.cloud();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.stop();
    return 0;
}
