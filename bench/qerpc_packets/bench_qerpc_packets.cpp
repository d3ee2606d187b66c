// qerpc packet costs: command pack + unpack, AV partial encryption (a new
// record and frame per pack, and a sender's kept ones), stream reading, with
// plain EVP AES-256-CBC as the baseline of the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/resource.h>

#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/hbpacket.h"
#include "peak_memory.h"
#include "qerpc/packets/readers.h"

using namespace pellwin;
using namespace pellwin::packets;

namespace {

Bytes randomBytes(size_t n) {
    Bytes b(n);
    RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

void peakMemory(benchmark::State& state) { state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB(); }

long minorFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The figures of a pack run: bytes, page faults per frame since `faultsBefore`,
// its label and the peak memory.
void closePackRun(benchmark::State& state, size_t payload, long faultsBefore, const std::string& label) {
    state.counters["faults_per_frame"] =
        static_cast<double>(minorFaults() - faultsBefore) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload));
    state.SetLabel(label + std::to_string(state.range(0)));
    peakMemory(state);
}

const Bytes& connectionKey() {
    static const Bytes k = randomBytes(23);
    return k;
}

// A request under the connection key, payload encrypted with AES-256-CBC.
CmdPacket keyedRequest(uint64_t seq, uint64_t id, Bytes payload) {
    CmdPacket c;
    c.MessageType = kTypePBBin;
    c.Flag = kFlagPlain;
    c.Key = connectionKey();
    c.AutoCrypt = true;
    c.EncType = kEncAES256CBC;
    c.CmdSeq = seq;
    c.CmdID = id;
    c.Payload = std::move(payload);
    return c;
}

// A frame under the connection key whose first encLength bytes are encrypted.
AVPacket keyedFrame(uint64_t seq, uint64_t encLength, Bytes payload) {
    AVPacket a;
    a.MessageType = kTypeAV;
    a.Flag = kFlagPlain;
    a.Key = connectionKey();
    a.AutoCrypt = true;
    a.EncType = kEncAES256CBC;
    a.AVSeq = seq;
    a.EncLength = encLength;
    a.Payload = std::move(payload);
    return a;
}

void BM_EvpAes256Cbc(benchmark::State& state) {
    Bytes key = randomBytes(32), iv = randomBytes(16), data = randomBytes(static_cast<size_t>(state.range(0)));
    Bytes out(data.size() + 16);
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int a = 0, b = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
        EVP_EncryptUpdate(ctx, out.data(), &a, data.data(), static_cast<int>(data.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + a, &b);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    peakMemory(state);
}
BENCHMARK(BM_EvpAes256Cbc)->Arg(1024)->Arg(100 * 1024);

void BM_CmdPacketPackUnpack(benchmark::State& state) {
    Bytes payload = randomBytes(1024);
    uint64_t seq = 0;
    for (auto _ : state) {
        CmdPacket c = keyedRequest(++seq & 0xFFFFFFF, 350001, payload);
        auto frame = c.Pack();
        BytesReader r(frame.value());
        auto back = ReadTCPPacketAdv(r, true, connectionKey());
        benchmark::DoNotOptimize(back.ok());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel("1 KiB, cipher 3, ops/s");
    peakMemory(state);
}
BENCHMARK(BM_CmdPacketPackUnpack);

void BM_AVPacketPack(benchmark::State& state) {
    Bytes payload = randomBytes(100 * 1024);
    uint64_t seq = 0;
    const long faults = minorFaults();
    for (auto _ : state) {
        AVPacket a = keyedFrame(++seq & 0xFFFFFFF, static_cast<uint64_t>(state.range(0)), payload);
        a.Timestamp = seq * 40;
        auto frame = a.Pack();
        benchmark::DoNotOptimize(frame.ok());
    }
    closePackRun(state, payload.size(), faults, "100 KiB frame, EncLength ");
}
BENCHMARK(BM_AVPacketPack)->Arg(16)->Arg(1024);

// A sender's loop: one record and one frame buffer kept between frames (what
// QEPacket::Write does with its thread's buffer), each frame's bytes copied
// into the record.
void BM_AVPacketPackInto(benchmark::State& state) {
    Bytes payload = randomBytes(100 * 1024);
    AVPacket a = keyedFrame(0, static_cast<uint64_t>(state.range(0)), payload);
    Bytes frame;
    uint64_t seq = 0;
    const long faults = minorFaults();
    for (auto _ : state) {
        a.AVSeq = ++seq & 0xFFFFFFF;
        a.Timestamp = seq * 40;
        a.Payload.assign(payload.begin(), payload.end());
        auto packed = a.PackInto(frame);
        benchmark::DoNotOptimize(packed.ok());
        benchmark::DoNotOptimize(frame.data());
    }
    closePackRun(state, payload.size(), faults, "100 KiB frame, buffers kept, EncLength ");
}
BENCHMARK(BM_AVPacketPackInto)->Arg(16)->Arg(1024);

void BM_AVPacketUnpack(benchmark::State& state) {
    AVPacket a = keyedFrame(1, static_cast<uint64_t>(state.range(0)), randomBytes(100 * 1024));
    Bytes frame = a.Pack().value();
    for (auto _ : state) {
        BytesReader r(frame);
        auto back = ReadTCPPacketAdv(r, true, connectionKey());
        benchmark::DoNotOptimize(back.ok());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
    state.SetLabel("100 KiB frame, EncLength " + std::to_string(state.range(0)));
    peakMemory(state);
}
BENCHMARK(BM_AVPacketUnpack)->Arg(16)->Arg(1024);

void BM_ReadTCPPacketMixed(benchmark::State& state) {
    Bytes stream;
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 0) {
            HBPacket hb;
            Append(stream, hb.Pack().value());
        } else if (i % 3 == 1) {
            CmdPacket c = keyedRequest(static_cast<uint64_t>(i), 12, randomBytes(200));
            Append(stream, c.Pack().value());
        } else {
            CustomerPacket cp;
            cp.Payload = randomBytes(1000);
            Append(stream, cp.Pack().value());
        }
    }
    for (auto _ : state) {
        BytesReader r(stream);
        for (int i = 0; i < 1000; ++i) {
            auto p = ReadTCPPacketAdv(r, true, connectionKey());
            benchmark::DoNotOptimize(p.ok());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
    state.SetLabel("frames/s");
    peakMemory(state);
}
BENCHMARK(BM_ReadTCPPacketMixed);

}  // namespace

BENCHMARK_MAIN();
