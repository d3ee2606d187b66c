// Camera frames through the agent's frame callback (its live path: the
// stream's context, the key-frame gate, the push) to one HTTP-FLV reader on
// loopback, beside a bare Session::Push of the same frames to one reader;
// frames/s and MB/s of each, and peak memory.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "fake_media/media_source.h"
#include "loopback_dial.h"
#include "peak_memory.h"
#include "qorvrtsp/qorvlivesrv/server.h"

using namespace pellwin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kUid = "bench-user";

// The camera's frames in time order, as the connection hands them over.
const std::vector<uauser::CallAVPacket>& cameraFrames() {
    static const std::vector<uauser::CallAVPacket> frames = [] {
        const auto video = fake_media::makeH264Frames(125, 512, 384, 25);
        const auto adts = fake_media::makeAacFrames(216, 44100, 1);
        std::vector<uauser::CallAVPacket> out;
        const int64_t base = 1700000000000;
        int32_t seq = 0;
        size_t a = 0;
        auto packet = [&](int32_t format, bool key, int64_t ts, const Bytes& payload) {
            uauser::CallAVPacket p;
            p.Userid = kUid;
            p.AVFormat = format;
            p.AVIFrame = key ? 1 : 0;
            p.AVSeq = ++seq;
            p.Timestamp = base + ts;
            p.Payload = payload;
            out.push_back(std::move(p));
        };
        for (size_t i = 0; i < video.size(); ++i) {
            packet(qorvlivesrv::kFormatH264, i % 25 == 0, static_cast<int64_t>(i) * 40, video[i]);
            for (; a < adts.size() && a * 1024 * 1000 / 44100 < (i + 1) * 40; ++a)
                packet(qorvlivesrv::kFormatAac, false, static_cast<int64_t>(a * 1024 * 1000 / 44100), adts[a]);
        }
        return out;
    }();
    return frames;
}

struct LiveServer {
    std::shared_ptr<qorvlivesrv::Server> srv;
    std::thread run;
    bool up = false;
    LiveServer() {
        auto c = qorvlivesrv::StartupConfig(0, 0, 0);
        c.HttpsFlvEnable = false;
        c.DummyAudioEnable = false;
        auto made = qorvlivesrv::Server::NewServer({}, c);
        if (!made.ok()) return;
        srv = made.value();
        run = std::thread([this] { (void)srv->Run(); });
        up = srv->baseServer->WaitRunning(std::chrono::seconds(30));
    }
    ~LiveServer() {
        if (!srv) return;
        srv->Stop();
        run.join();
    }
};

// One HTTP-FLV reader of a stream, draining until the stream ends.
struct Reader {
    int fd = -1;
    std::thread drain;
    Reader(uint16_t port, const std::string& path) {
        fd = livebench::dial(port);
        const std::string get = "GET /live/" + path + ".flv HTTP/1.1\r\nHost: b\r\n\r\n";
        if (fd < 0 || ::send(fd, get.data(), get.size(), MSG_NOSIGNAL) != static_cast<long>(get.size())) return;
        drain = std::thread([this] {
            char buf[65536];
            while (::recv(fd, buf, sizeof buf, 0) > 0) {
            }
        });
    }
    bool ok() const { return drain.joinable(); }
    ~Reader() {
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        if (drain.joinable()) drain.join();
        if (fd >= 0) ::close(fd);
    }
};

// A stream with one reader attached, or null when the reader never got on.
qorvlivesrv::SessionPtr watchedStream(LiveServer& live, const std::string& did, std::unique_ptr<Reader>& reader) {
    const std::string path = did + "-path";
    auto made = live.srv->Session->CreateSession(did, path);
    if (!made.ok()) return nullptr;
    auto s = made.value();
    s->SetValue("ctx", std::make_shared<global::FlvCtx>(global::FlvCtx{kUid}));
    reader = std::make_unique<Reader>(live.srv->baseServer->HttpFlvPort(), path);
    if (!reader->ok()) return nullptr;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (s->SubCount() < 1 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s->SubCount() == 1 ? s : nullptr;
}

void BM_FrameCallbackToOneFlvReader(benchmark::State& state) {
    logs::DefaultLog()->SetLevel(logs::Level::Error);
    LiveServer live;
    if (!live.up) {
        state.SkipWithError("live server did not start");
        return;
    }
    global::SetLiveSessions(live.srv->Session);
    auto user = uauser::NewConfig(nullptr);
    global::UserAgentCallbacks cb;
    const auto& frames = cameraFrames();
    uint64_t payload = 0;
    for (const auto& f : frames) payload += f.Payload.size();

    double cbSecs = 0, bareSecs = 0;
    uint64_t rounds = 0;
    for (auto _ : state) {
        const std::string did = "bench-cam-" + std::to_string(rounds);
        auto ci = std::make_shared<global::ConnectionInfo>();
        ci->Did = did;
        ci->Conn = std::make_shared<uauser::Ravlink>(user, nullptr, did, nullptr);
        (void)global::ConnectionCache.Set(global::ConnKey(kUid, did), ci);
        {
            std::unique_ptr<Reader> reader;
            auto s = watchedStream(live, did, reader);
            if (!s) {
                state.SkipWithError("reader refused");
                break;
            }
            const auto t0 = Clock::now();
            for (const auto& f : frames) (void)cb.AudioVideoCB(kUid, did, f);
            cbSecs += std::chrono::duration<double>(Clock::now() - t0).count();
            live.srv->Session->CloseSession(did);
            reader.reset();
        }
        global::ConnectionCache.Remove(global::ConnKey(kUid, did));
        {
            std::unique_ptr<Reader> reader;
            auto s = watchedStream(live, did + "-bare", reader);
            if (!s) {
                state.SkipWithError("reader refused");
                break;
            }
            std::vector<qorvlivesrv::AVPacketPtr> bare;
            for (const auto& f : frames) {
                auto p = std::make_shared<packets::AVPacket>();
                p->AVFormat = static_cast<uint8_t>(f.AVFormat);
                p->AVIFrame = static_cast<uint8_t>(f.AVIFrame);
                p->Timestamp = static_cast<uint64_t>(f.Timestamp);
                p->Payload = f.Payload;
                bare.push_back(std::move(p));
            }
            const auto t1 = Clock::now();
            for (const auto& p : bare) (void)s->Push(p);
            bareSecs += std::chrono::duration<double>(Clock::now() - t1).count();
            live.srv->Session->CloseSession(did + "-bare");
            reader.reset();
        }
        ++rounds;
    }
    global::SetLiveSessions(nullptr);
    if (rounds == 0) return;
    const double n = static_cast<double>(frames.size() * rounds), mb = static_cast<double>(payload * rounds) / 1e6;
    state.counters["callback_frames_per_s"] = n / cbSecs;
    state.counters["callback_MB_per_s"] = mb / cbSecs;
    state.counters["bare_push_frames_per_s"] = n / bareSecs;
    state.counters["bare_push_MB_per_s"] = mb / bareSecs;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_FrameCallbackToOneFlvReader)->Iterations(3)->UseRealTime();

}  // namespace
