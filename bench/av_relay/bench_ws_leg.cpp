// The WebSocket leg of the A/V relay: frames through the frame callback of
// 1 or 16 cameras, encoded as messages and written by the queued writer
// to a client over loopback, beside a bare loopback TCP copy of the same
// bytes; and the JSON-with-Base64 encoding alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/wsmsg.h"
#include "common/global/wswriter.h"
#include "peak_memory.h"
#include "support/websocket_pair.h"

using namespace pellwin;

namespace {

uauser::CallAVPacket framePacket(const std::string& did, size_t bytes, int32_t seq) {
    uauser::CallAVPacket p;
    p.Did = did;
    p.Userid = "bench";
    p.AVFormat = 1;
    p.AVSeq = seq;
    p.Payload = Bytes(bytes, 0x5a);
    return p;
}

void BM_WsEncode(benchmark::State& state) {
    const auto pkt = framePacket("cam", static_cast<size_t>(state.range(0)) * 1024, 1);
    for (auto _ : state) {
        auto f = global::EncodeWsFrame({{"body", global::PacketRef{&pkt}}, {"method", std::string("AudioVideoCallback")}});
        benchmark::DoNotOptimize(f);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pkt.Payload.size()));
    reportPeakMemory(state);
}

// Frames of `cameras` devices of one session through AudioVideoCB to the
// client, timed until the client has read them all.
void BM_CameraToWebSocket(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * 1024;
    const int cameras = static_cast<int>(state.range(1));
    global::PrivateConf.WsVideo = true;
    testsupport::WebSocketPair pair;
    auto ws = global::QueuedWebsocket::Make(pair.TakeServerSocket(), {60000, 1LL << 30});
    pair.RunIo();
    auto s = std::make_shared<global::SessionInfo>();
    s->Username = "bench";
    s->SessionID = "bench-s";
    s->AVQueue = std::make_shared<global::AVList>();
    s->SetWebsocketConn(ws);
    (void)global::SessionCache.Set(s->SessionID, s);
    std::vector<uauser::CallAVPacket> pkts;
    for (int c = 0; c < cameras; ++c) {
        const std::string did = "bench-cam-" + std::to_string(c);
        auto ci = std::make_shared<global::ConnectionInfo>();
        ci->SessionID = s->SessionID;
        ci->Did = did;
        ci->Conn = std::make_shared<uauser::Ravlink>(uauser::NewConfig(nullptr), nullptr, did, nullptr);
        (void)global::ConnectionCache.Set(global::ConnKey("bench", did), ci);
        pkts.push_back(framePacket(did, bytes, 1));
    }
    global::UserAgentCallbacks cb;
    constexpr int kPerCamera = 16;
    size_t expected = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> tasks;
        for (int c = 0; c < cameras; ++c)
            tasks.emplace_back([&, c] {
                for (int i = 0; i < kPerCamera; ++i) (void)cb.AudioVideoCB("bench", pkts[c].Did, pkts[c]);
            });
        for (auto& t : tasks) t.join();
        expected += static_cast<size_t>(cameras * kPerCamera);
        if (!pair.WaitMessages(expected, std::chrono::seconds(60))) state.SkipWithError("client fell behind");
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const int64_t frames = state.iterations() * cameras * kPerCamera;
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(frames * static_cast<int64_t>(bytes));
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty())
        state.counters["p99_batch_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    reportPeakMemory(state);
    s->SetWebsocketConn(nullptr);
    ws.reset();
    for (int c = 0; c < cameras; ++c) global::ConnectionCache.Remove(global::ConnKey("bench", pkts[c].Did));
    global::SessionCache.Remove(s->SessionID);
}

// The baseline: the same bytes over a bare loopback TCP connection.
void BM_BareLoopbackCopy(benchmark::State& state) {
    namespace ip = boost::asio::ip;
    const size_t bytes = static_cast<size_t>(state.range(0)) * 1024;
    boost::asio::io_context io;
    ip::tcp::acceptor acceptor(io, ip::tcp::endpoint(ip::make_address("127.0.0.1"), 0));
    ip::tcp::socket out(io), in(io);
    out.connect(acceptor.local_endpoint());
    acceptor.accept(in);
    const std::vector<uint8_t> buf(bytes, 0x5a);
    constexpr int kFrames = 16;
    std::thread reader([&] {
        std::vector<uint8_t> got(bytes);
        boost::system::error_code ec;
        while (!ec) boost::asio::read(in, boost::asio::buffer(got), ec);
    });
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i) boost::asio::write(out, boost::asio::buffer(buf));
    out.shutdown(ip::tcp::socket::shutdown_both);
    reader.join();
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * static_cast<int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_WsEncode)->Arg(1)->Arg(64)->Arg(256);
BENCHMARK(BM_CameraToWebSocket)->Args({1, 1})->Args({64, 1})->Args({256, 1})->Args({1, 16})->Args({64, 16})->Args({256, 16})->UseRealTime();
BENCHMARK(BM_BareLoopbackCopy)->Arg(1)->Arg(64)->Arg(256)->UseRealTime();

BENCHMARK_MAIN();
