// Discovery answers read per second for each capability form (text, 4 KiB
// of gzip'd text, the packed record pair), beside the bare datagram decode
// of the same packet as the baseline, with the peak memory.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "bench_key.h"
#include "camera_discovery.h"
#include "peak_memory.h"
#include "qerpc/packets/readers.h"
#include "qerpc_peer.h"
#include "uauser/discovery.h"

namespace {

enum Form { kText, kGzip, kPacked };

std::string packedSkill() {
    common::SkillDp dp;
    for (int i = 0; i < 16; ++i) dp.add_events(i);
    for (int i = 0; i < 8; ++i) dp.add_dpids()->set_dp_id(static_cast<uint32_t>(100 + i));
    dp.set_mcode("m");
    common::SkillConf conf;
    conf.set_prod_name("bench-camera");
    conf.mutable_base()->set_protocol("q1");
    for (int c = 0; c < 4; ++c) {
        auto* s = conf.add_support_cmds();
        s->set_class_code("C" + std::to_string(c));
        for (int i = 0; i < 24; ++i) s->add_cmds(2600 + i);
    }
    return qerpc_peer::SkillPacked(dp.SerializeAsString(), conf.SerializeAsString());
}

// A 4 KiB JSON-like description, text that repeats as a real one does.
std::string description() {
    std::string s = R"({"prod_name":"bench-camera","support_cmds":[)";
    for (int i = 0; s.size() < 4096; ++i) s += R"({"class_code":"C)" + std::to_string(i) + R"(","cmds":[2610,2614,2699]},)";
    s.resize(4095);
    return s + "}";
}

const qerpc_peer::Bytes& datagram(Form f) {
    static const std::array<qerpc_peer::Bytes, 3> forms = [] {
        (void)ostrel::bench::QerpcRunKey();
        auto make = [](std::string skill) {
            qerpc_peer::DiscoveryReply r("BENCH0001", "10.0.0.9");
            r.sdkVer = "2.00.04.15_x";
            r.lsign = "$Lsalt";
            r.skill = std::move(skill);
            qerpc_peer::Push p;
            p.cmdId = pellwin::uauser::kDiscoveryCmdID;
            p.rpcType = pellwin::packets::kRPCAnswer;
            p.payload = qerpc_peer::DiscoveryRespPayload(r);
            return qerpc_peer::CmdFrame(p, ostrel::bench::QerpcRunKey(), pellwin::packets::kProtoDatagram);
        };
        return std::array<qerpc_peer::Bytes, 3>{make(R"({"prod_name":"bench-camera"})"),
                                                make(qerpc_peer::SkillGzip(description())), make(packedSkill())};
    }();
    return forms[static_cast<size_t>(f)];
}

void BM_PacketDecode(benchmark::State& state) {
    const auto& d = datagram(static_cast<Form>(state.range(0)));
    for (auto _ : state) {
        auto p = pellwin::packets::UnpackUDPQERPC(d.data(), d.size());
        if (!p.ok()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
    reportPeakMemory(state);
}

void BM_Answer(benchmark::State& state) {
    const auto& d = datagram(static_cast<Form>(state.range(0)));
    for (auto _ : state) {
        auto dev = pellwin::uauser::ReadDiscoveryAnswer(d.data(), d.size(), "192.168.9.2");
        if (!dev.ok()) state.SkipWithError("answer refused");
        benchmark::DoNotOptimize(dev);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
    reportPeakMemory(state);
}

}  // namespace

// 0 text, 1 gzip 4 KiB, 2 packed SkillDp + SkillConf.
BENCHMARK(BM_PacketDecode)->DenseRange(0, 2);
BENCHMARK(BM_Answer)->DenseRange(0, 2);
BENCHMARK_MAIN();
