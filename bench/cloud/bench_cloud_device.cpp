// The cloud device's figures against the fake agent on 127.0.0.1:
//   64 KB live A/V messages for 1, 8 and 64 devices through QorvNetSDK's
//   dispatch and the device intake to readLiveFrame (messages/s, MB/s),
//   beside a plain memcpy of the same frame bytes and the message's JSON
//   parse with its Base64 decode;
//   talk posts (sendTalkData) per second with p50/p99, beside PTZ commands
//   and preset-list requests and a bare HttpHelper POST of the same size.
// Each figure carries the process's peak memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <ostrel/settings.h>

#include "agent_media.h"
#include "core_base/wyvavpacket.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/web/agentendpoint.h"
#include "core_cloud/web/httphelper.h"
#include "fake_agent.h"
#include "cloud_bench_support.h"

namespace {

constexpr int kMaxDevices = 64;
constexpr int kFrameBytes = 64 * 1024;
std::vector<QSharedPointer<QorvDeviceImpl>> g_devices;

const char* const kLiveSdp =
    R"({"Channel":0,"Video":{"Encoder":"H.264","Width":1920,"Height":1080,"FramerateNum":25,"FramerateDen":1},)"
    R"("AudioEnable":0})";

QString didOf(int i) { return QStringLiteral("bench-cam-%1").arg(i); }

QByteArray frameMessage(const QString& did) {
    fake_agent::AvRecord av;
    av.did = did.toStdString();
    av.iframe = 1;
    av.format = 1;
    av.payload.assign(kFrameBytes, '\x5a');
    const std::string m = fake_agent::audioVideoMessage("bench", av);
    return QByteArray(m.data(), static_cast<int>(m.size()));
}

void BM_LiveIntake64k(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    std::vector<QByteArray> messages;
    for (int i = 0; i < devices; ++i) messages.push_back(frameMessage(didOf(i)));
    size_t bytes = 0;
    int i = 0;
    for (auto _ : state) {
        const int d = i++ % devices;
        QMetaObject::invokeMethod(QorvNetSDK::Instance(), "onWebSocketBinMsgReceived", Qt::DirectConnection,
                                  Q_ARG(QByteArray, messages[d]));
        AVPacket* packet = nullptr;
        if (g_devices[d]->readLiveFrame(0, 0, packet, 0) != Success || !packet) {
            state.SkipWithError("frame not queued");
            break;
        }
        bytes += static_cast<size_t>(packet->size);
        wyvav_packet_free(&packet);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    ostrel::bench::reportPeakMiB(state);
}
BENCHMARK(BM_LiveIntake64k)->Arg(1)->Arg(8)->Arg(64);

// Baselines: copying the frame once, and the parse plus Base64 decode every
// message costs before intake starts.
void BM_BaselineMemcpy64k(benchmark::State& state) {
    std::vector<char> from(kFrameBytes, '\x5a');
    std::vector<char> to(kFrameBytes + 56);
    for (auto _ : state) {
        std::memcpy(to.data() + 48, from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
    ostrel::bench::reportPeakMiB(state);
}
BENCHMARK(BM_BaselineMemcpy64k);

void BM_BaselineParseDecode64k(benchmark::State& state) {
    const QByteArray message = frameMessage(didOf(0));
    for (auto _ : state) {
        const QJsonObject body = QJsonDocument::fromJson(message).object().value("body").toObject();
        benchmark::DoNotOptimize(QByteArray::fromBase64(body.value("payload").toString().toLatin1()));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
    ostrel::bench::reportPeakMiB(state);
}
BENCHMARK(BM_BaselineParseDecode64k);

void BM_TalkPost(benchmark::State& state) {
    QByteArray frame(320, '\x55');  // 40 ms of G.711 at 8000 Hz
    ostrel::bench::runPosts(state, [&] { return int(g_devices[0]->sendTalkData(0, frame.data(), frame.size())); });
}
BENCHMARK(BM_TalkPost)->UseRealTime();

void BM_PtzPost(benchmark::State& state) {
    ostrel::bench::runPosts(state, [&] { return int(g_devices[0]->ptzControl(0, PtzUp, 0, 0)); });
}
BENCHMARK(BM_PtzPost)->UseRealTime();

void BM_PresetListPost(benchmark::State& state) {
    ostrel::bench::runPosts(state, [&] {
        QMap<QString, int> presets;
        return g_devices[0]->connPSPList(0, presets);
    });
}
BENCHMARK(BM_PresetListPost)->UseRealTime();

// Baseline: a POST of a talk packet's size through HttpHelper alone.
void BM_BaselineHelperPost(benchmark::State& state) {
    const QString url = AgentEndpoint::commandUrl("connptzctrl");
    const QByteArray body = QByteArray(R"({"session_id":"x","did":"y","pad":")") + QByteArray(440, 'A') + "\"}";
    ostrel::bench::runPosts(state, [&] {
        QByteArray reply;
        return HttpHelper::Instance()->requestPost(url, body, &reply, 5000);
    });
}
BENCHMARK(BM_BaselineHelperPost)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fake_agent::FakeAgent::Config cfg;
    cfg.keepRecords = false;
    fake_agent::FakeAgent agent(cfg);
    if (!agent.start()) return 1;
    QTemporaryDir dir;
    if (!ostrel::bench::openAgentSession(agent, dir)) return 1;
    QorvNetSDK* sdk = QorvNetSDK::Instance();

    // Connected, described and switched on, as the client leaves a camera
    // that shows live video.
    for (int i = 0; i < kMaxDevices; ++i) {
        auto device = QSharedPointer<QorvDeviceImpl>::create(1, 1);
        QorvDeviceParam p;
        p.did = didOf(i);
        device->setParam(p);
        sdk->markDevicePointer(device);
        if (device->connect(5, 0) != Success || device->handleLiveSdp(kLiveSdp) != 0) return 1;
        device->setStreamEnabled(0, true);
        g_devices.push_back(device);
    }
    agent.setPresets(didOf(0).toStdString(), {{"1", 1}, {"2", 2}, {"3", 3}});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const auto& device : g_devices) sdk->unmarkDevicePointer(device);
    g_devices.clear();
    sdk->closeWS();
    agent.stop();
    sdk->stop();
    return 0;
}
