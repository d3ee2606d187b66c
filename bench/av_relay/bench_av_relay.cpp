// The A/V path of a camera connection: frames from the fake camera over
// loopback through the reader, decryption, the record and the detection
// description to a counting callback, beside a bare packet read of the same
// bytes; and how many packets per second WriteAVQueue takes.
#include <benchmark/benchmark.h>
#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ai.pb.h"
#include "bench_key.h"
#include "camera_mode.h"
#include "peak_memory.h"
#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/readers.h"
#include "uauser/localdevs.h"
#include "uauser/ravlink/ravlink.h"

using namespace pellwin;

namespace {

class CountingCB : public uauser::QorvSdkCB {
public:
    Status AudioVideoCB(const std::string&, const std::string&, const uauser::CallAVPacket& p) override {
        bytes_.fetch_add(p.Payload.size());
        {
            std::lock_guard<std::mutex> l(mu_);
            ++frames_;
        }
        cv_.notify_all();
        return Ok();
    }
    std::string ConnQeiotCmdCB(const std::string&, const std::string&, const std::string&) override { return ""; }
    void CustomerCB(const std::string&, const std::string&, const Bytes&) override {}
    std::string CustomerCmdCB(const std::string&, const std::string&, const std::string&) override { return ""; }
    void FileCB(const std::string&, const std::string&, const uauser::CallFilePacket&) override {}
    void FileRecvRateCB(const std::string&, const std::string&, uint64_t, int64_t) override {}
    void FirewareRateCB(const std::string&, const std::string&, int32_t, int32_t) override {}
    void QeiotCmdCB(const std::string&, const std::string&) override {}
    void StorageFormatRateCB(const std::string&, const std::string&, int32_t, int32_t) override {}

    bool WaitFrames(uint64_t n) {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, std::chrono::seconds(60), [&] { return frames_ >= n; });
    }
    uint64_t Frames() {
        std::lock_guard<std::mutex> l(mu_);
        return frames_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t frames_ = 0;
    std::atomic<uint64_t> bytes_{0};
};

// One camera and one dialled connection for the whole run.
struct World {
    std::shared_ptr<CountingCB> cb = std::make_shared<CountingCB>();
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    uauser::ConfigPtr conf;
    uauser::RavlinkPtr link;

    World() {
        (void)ostrel::bench::QerpcRunKey();
        qerpc_peer::CameraMode::Config cfg;
        cfg.key = ostrel::bench::QerpcRunKey();
        cfg.lifetime = std::chrono::seconds(3600);
        cam = std::make_unique<qerpc_peer::CameraMode>(cfg);
        std::string error;
        if (!cam->Start(error)) return;
        qerpc_peer::LanAuthScript s;
        s.salt = "bench-salt";
        cam->ScriptLanAuth(s);
        uauser::DeviceInfo dev;
        dev.Did = "bench-cam";
        dev.Ipaddr = "127.0.0.1";
        dev.LisPort = cam->Port();
        dev.SdkVer = "2.00.04.15";
        dev.Lsign = s.salt;
        uauser::LocalDevs local;
        local.SetDevs({dev});
        conf = uauser::NewConfig(cb);
        (void)conf->SetUserPass("bench-user", "bench-pass");
        conf->failhb = 0;
        link = uauser::NewRavlink(conf, std::make_shared<uauser::ConnCache>(conf), "bench-cam", nullptr);
        if (!link->LanDailByDid(local).ok()) link.reset();
    }
    ~World() {
        if (link) (void)link->Close();
        if (cam) cam->Stop();
    }
};

World& world() {
    static World w;
    return w;
}

Bytes randomBytes(size_t n) {
    Bytes b(n);
    RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

// A video frame as a camera sends it: the payload's lead encrypted, with a
// detection description.
Bytes cameraFrame(size_t payload) {
    AIDesc desc;
    auto* o = desc.add_objs();
    o->set_obj_type(1);
    o->add_obj_id("person-1");
    for (int a : {10, 20, 110, 220}) o->add_axis(a);
    const std::string ext = desc.SerializeAsString();
    packets::AVPacket p;
    p.protoType = packets::kProtoStream;
    p.MessageType = packets::kTypeAV;
    p.Flag = packets::kFlagExt;
    p.AutoCrypt = true;
    p.AVFormat = 1;
    p.EncType = 3;
    p.AVSeq = 1;
    p.Timestamp = 1700000000000ull;
    p.Source = 1;
    p.ExtData = Bytes(ext.begin(), ext.end());
    p.Payload = randomBytes(payload);
    p.EncLength = std::min<size_t>(payload, 1024) / 16 * 16;
    p.Key = ostrel::bench::QerpcRunKey();
    Bytes frame;
    (void)p.PackInto(frame);
    return frame;
}

void BM_CameraToCallback(benchmark::State& state) {
    auto& w = world();
    if (!w.link) {
        state.SkipWithError("no camera connection");
        return;
    }
    const size_t size = static_cast<size_t>(state.range(0)) * 1024;
    const Bytes frame = cameraFrame(size);
    constexpr int kBatch = 64;
    for (auto _ : state) {
        const uint64_t target = w.cb->Frames() + kBatch;
        for (int i = 0; i < kBatch; ++i) w.cam->Peer().SendFrame(frame);
        if (!w.cb->WaitFrames(target)) {
            state.SkipWithError("frames did not arrive");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * static_cast<int64_t>(size));
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}

// The baseline: the same frames read from memory as packets, nothing else.
void BM_BarePacketRead(benchmark::State& state) {
    (void)ostrel::bench::QerpcRunKey();
    const size_t size = static_cast<size_t>(state.range(0)) * 1024;
    const Bytes frame = cameraFrame(size);
    constexpr int kBatch = 64;
    Bytes stream;
    for (int i = 0; i < kBatch; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
    for (auto _ : state) {
        BytesReader r(stream);
        for (int i = 0; i < kBatch; ++i) {
            auto p = packets::ReadTCPPacket(r);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * static_cast<int64_t>(size));
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}

// Packets per second into the paced queue (key frames, so a full queue
// drops one at a time rather than waiting for the next key frame).
void BM_WriteAVQueue(benchmark::State& state) {
    auto& w = world();
    if (!w.link) {
        state.SkipWithError("no camera connection");
        return;
    }
    uauser::CallAVPacket p;
    p.AVFormat = 1;
    p.AVIFrame = 1;
    p.Payload = randomBytes(static_cast<size_t>(state.range(0)) * 1024);
    const uint64_t dropsBefore = w.link->QueueDrops();
    for (auto _ : state) benchmark::DoNotOptimize(w.link->WriteAVQueue(p));
    state.SetItemsProcessed(state.iterations());
    state.counters["dropped"] = static_cast<double>(w.link->QueueDrops() - dropsBefore);
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}

BENCHMARK(BM_CameraToCallback)->Arg(1)->Arg(64)->Arg(256)->UseRealTime();
BENCHMARK(BM_BarePacketRead)->Arg(1)->Arg(64)->Arg(256);
BENCHMARK(BM_WriteAVQueue)->Arg(1)->Arg(64)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
