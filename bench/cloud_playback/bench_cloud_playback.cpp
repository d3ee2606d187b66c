// Playback of a cloud recording of 1080p H.264 (real access units from
// FFmpeg, repeated) as large as the container holds (its offsets are 24-bit:
// just under 16 MiB), pacing off, into a session WebSocket that takes
// each finished frame and drops it: sender frames per second, beside a bare
// container read of the same file as the baseline; peak memory with both.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "controller/cloudplay.h"
#include "fake_media/media_source.h"
#include "logs/qelog.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "peak_memory.h"

namespace {

namespace global = pellwin::global;
using pellwin::Bytes;
using pellwin::qorvcloud::QorvFile;

const std::string kDid = "bench-cam";

struct Recording {
    std::string file;
    size_t frames = 0;
    std::string error;  // why no recording was made
};

// 25 fps, one key frame a second, two channels taking turns by the second.
const Recording& recording() {
    static const Recording r = [] {
        const auto units = fake_media::makeH264Frames(25, 1920, 1080);
        QorvFile w;
        pellwin::qorvcloud::Header h;
        h.Var = 3;
        h.StartTimems = 1704448800000;
        h.VideoFormat = 1;
        h.AudioFormat = 21;
        h.Image = 1;
        h.ImageCount = 1;
        (void)w.SetAVFormat(h);
        (void)w.AppendJPG(Bytes(20000, 0xd8));
        Recording out;
        // Frames until the container refuses the next one at its bound.
        for (uint32_t i = 0;; ++i) {
            const Bytes& unit = units[i % units.size()];
            pellwin::qorvcloud::AVHeader fh;
            fh.AV = 1;
            fh.IFrame = i % 25 == 0;
            fh.Channel = (i / 25) % 2;
            fh.Timems = i * 40;
            // The generated picture compresses far below a camera's frames:
            // access units are joined up to a camera-like size instead.
            Bytes payload = unit;
            while (payload.size() < 8000) payload.insert(payload.end(), unit.begin(), unit.end());
            if (!w.AppendAVFrame(payload, fh)) break;
            ++out.frames;
        }
        auto packed = w.Pack();
        if (!packed) {
            out.error = packed.error().text();
            return out;
        }
        out.file.assign(packed.value().begin(), packed.value().end());
        return out;
    }();
    return r;
}

// Takes each finished frame as the socket writer would and lets it go.
class DroppingSocket : public global::WebsocketConnection {
public:
    std::string RemoteAddr() const override { return "127.0.0.1:1"; }
    void Close() override {}
    pellwin::Status Send(global::WsFramePtr frame) override {
        frames.fetch_add(1, std::memory_order_relaxed);
        benchmark::DoNotOptimize(frame.get());
        return pellwin::Ok();
    }
    std::atomic<uint64_t> frames{0};
};

void quiet() { pellwin::logs::DefaultLog()->SetLevel(pellwin::logs::Level::Error); }

void BM_BareRead(benchmark::State& state) {
    quiet();
    const Recording& rec = recording();
    if (!rec.error.empty()) {
        state.SkipWithError(rec.error.c_str());
        return;
    }
    size_t frames = 0;
    for (auto _ : state) {
        QorvFile f;
        (void)f.StreamWrite(Bytes(rec.file.begin(), rec.file.end()));
        (void)f.UnpackHeader();
        (void)f.ReadImages();
        frames = 0;
        pellwin::qorvcloud::AVPacket p;
        while (f.GetAVFrame(p).ok()) ++frames;
    }
    if (frames != rec.frames) state.SkipWithError("the recording did not read back whole");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rec.file.size()));
    reportPeakMemory(state);
}

void BM_Playback(benchmark::State& state) {
    quiet();
    const Recording& rec = recording();
    if (!rec.error.empty()) {
        state.SkipWithError(rec.error.c_str());
        return;
    }
    pellwin::controller::SetCloudPlaySleep([](int64_t) {});
    auto session = std::make_shared<global::SessionInfo>();
    session->Username = "bench-user";
    session->SessionID = "bench-session";
    auto socket = std::make_shared<DroppingSocket>();
    session->SetWebsocketConn(socket);
    (void)global::SessionCache.Set(session->SessionID, session);
    auto conn = std::make_shared<global::ConnectionInfo>();
    conn->SessionID = session->SessionID;
    conn->Did = kDid;
    (void)global::ConnectionCache.Set(global::ConnKey(session->Username, kDid), conn);

    auto ctx = pellwin::qorvtx::Context::Background();
    global::SetCtxValue(ctx, std::make_shared<global::CtxValue>());
    global::SetToken(ctx, session);
    PlayCloudFile::Req req;
    req.set_session_id(session->SessionID);
    req.set_did(kDid);
    req.set_file_id(1);
    req.set_payload(rec.file);
    req.set_paly_format(1);
    for (auto _ : state) pellwin::controller::playCloudFile(ctx, req);
    // The format message and every frame, each run.
    const uint64_t want = uint64_t(state.iterations()) * (rec.frames + 1);
    if (socket->frames.load() != want) state.SkipWithError("frames were lost on the way to the socket");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rec.frames));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rec.file.size()));
    state.counters["file_mib"] = double(rec.file.size()) / (1 << 20);
    reportPeakMemory(state);

    global::ConnectionCache.Remove(global::ConnKey(session->Username, kDid));
    global::SessionCache.Remove(session->SessionID);
    pellwin::controller::SetCloudPlaySleep({});
}

BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Playback)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
