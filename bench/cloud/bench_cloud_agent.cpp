// The agent client's figures against the fake agent on 127.0.0.1:
//   synchronous POSTs through HttpHelper from 1 and 8 threads (requests/s,
//   p50/p99 in ms), beside the same POSTs made with a bare Beast client;
//   64 KB A/V frames through QorvNetSDK's dispatch (messages/s), called
//   directly and pushed over the session WebSocket, beside the JSON parse
//   alone and with the payload's Base64 decode. Each figure carries the
//   process's peak memory (with 8 threads mostly the harness's own threads).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTemporaryDir>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <vector>

#include <ostrel/settings.h>

#include "agent_media.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvwebsocket.h"
#include "core_cloud/web/agentendpoint.h"
#include "core_cloud/web/httphelper.h"
#include "fake_agent.h"
#include "cloud_bench_support.h"

namespace {

fake_agent::FakeAgent* g_agent = nullptr;
const QByteArray kBody = R"({"session_id":"bench","did":"d1","channel":0})";

void BM_HttpHelperPost(benchmark::State& state) {
    const QString url = AgentEndpoint::commandUrl("connvideoplay");
    ostrel::bench::runPosts(state, [&] {
        QByteArray reply;
        return HttpHelper::Instance()->requestPost(url, kBody, &reply, 5000);
    });
}
BENCHMARK(BM_HttpHelperPost)->Threads(1)->Threads(8)->UseRealTime();

// Baseline: the same request and connection-per-request with a bare client.
void BM_BaselineBeastPost(benchmark::State& state) {
    namespace http = boost::beast::http;
    const auto port = static_cast<unsigned short>(g_agent->port());
    ostrel::bench::runPosts(state, [&] {
        boost::asio::io_context io;
        boost::beast::tcp_stream s(io);
        boost::beast::error_code ec;
        s.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) return -1;
        http::request<http::string_body> req(http::verb::post, "/v3/useragent/connvideoplay", 11);
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/json");
        req.keep_alive(false);
        req.body() = kBody.toStdString();
        req.prepare_payload();
        http::write(s, req, ec);
        boost::beast::flat_buffer buf;
        http::response<http::string_body> res;
        http::read(s, buf, res, ec);
        return ec || res.result_int() != 200 ? -1 : 0;
    });
}
BENCHMARK(BM_BaselineBeastPost)->Threads(1)->Threads(8)->UseRealTime();

QByteArray frameMessage(const std::string& did) {
    fake_agent::AvRecord av;
    av.did = did;
    av.iframe = 1;
    av.payload.assign(64 * 1024, '\x5a');
    const std::string m = fake_agent::audioVideoMessage("bench", av);
    return QByteArray(m.data(), static_cast<int>(m.size()));
}

void BM_Dispatch64k(benchmark::State& state) {
    const QByteArray message = frameMessage("bench-dev");
    for (auto _ : state)
        QMetaObject::invokeMethod(QorvNetSDK::Instance(), "onWebSocketBinMsgReceived", Qt::DirectConnection,
                                  Q_ARG(QByteArray, message));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * message.size());
    ostrel::bench::reportPeakMiB(state);
}
BENCHMARK(BM_Dispatch64k);

// Baselines: what any frame costs at least, the JSON parse; and the parse
// with the payload's Base64 decode, which frame intake adds.
void BM_BaselineParse64k(benchmark::State& state) {
    const QByteArray message = frameMessage("bench-dev");
    for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(message).object());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * message.size());
    ostrel::bench::reportPeakMiB(state);
}
BENCHMARK(BM_BaselineParse64k);

void BM_BaselineParseDecode64k(benchmark::State& state) {
    const QByteArray message = frameMessage("bench-dev");
    for (auto _ : state) {
        const QJsonObject body = QJsonDocument::fromJson(message).object().value("body").toObject();
        benchmark::DoNotOptimize(QByteArray::fromBase64(body.value("payload").toString().toLatin1()));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * message.size());
    ostrel::bench::reportPeakMiB(state);
}
BENCHMARK(BM_BaselineParseDecode64k);

// The whole road: the fake pushes, QorvWebSocket receives, the dispatch runs here.
void BM_WebSocketDispatch64k(benchmark::State& state) {
    constexpr int kBatch = 200;
    const QByteArray message = frameMessage("bench-dev");
    const std::string bytes(message.constData(), static_cast<size_t>(message.size()));
    int received = 0;
    QObject counter;
    QObject::connect(QorvWebSocket::Instance(), &QorvWebSocket::binaryMessageReceived, &counter,
                     [&](const QByteArray&) { ++received; });
    for (auto _ : state) {
        received = 0;
        for (int i = 0; i < kBatch; ++i) g_agent->pushBinary("", bytes);
        QElapsedTimer t;
        t.start();
        while (received < kBatch && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (received < kBatch) {
            state.SkipWithError("frames lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * message.size());
    ostrel::bench::reportPeakMiB(state);
}
BENCHMARK(BM_WebSocketDispatch64k)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fake_agent::FakeAgent::Config cfg;
    cfg.keepRecords = false;
    fake_agent::FakeAgent agent(cfg);
    if (!agent.start()) return 1;
    g_agent = &agent;
    QTemporaryDir dir;
    if (!ostrel::bench::openAgentSession(agent, dir)) return 1;
    QorvNetSDK* sdk = QorvNetSDK::Instance();
    agent.script("connvideoplay", [] {
        fake_agent::RouteScript s;
        s.result = 0;
        return s;
    }());
    auto device = QSharedPointer<QorvDeviceImpl>::create(1, 1);
    QorvDeviceParam p;
    p.did = "bench-dev";
    device->setParam(p);
    sdk->markDevicePointer(device);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    sdk->unmarkDevicePointer(device);
    sdk->closeWS();
    agent.stop();
    sdk->stop();
    return 0;
}
