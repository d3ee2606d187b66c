// Concurrent configuration reads against the fake camera on one session:
// round trips per second with 1, 8 and 64 requesting threads, over version 2
// with KCP and the session cipher.
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <string>

#include "drevik/drevik.h"
#include "fake_drevik_camera/camera.h"
#include "streams_service_app/streams_service_app.h"

namespace {

void quiet(uint8_t, const char*) {}

// One library start and one session for the whole program.
struct Session {
    fake_drevik::Camera camera;
    mirv_session_s* session = nullptr;
    int result = 0;

    Session() {
        camera.script([](fake_drevik::CameraScript& s) {
            const std::string reply =
                R"({"DateTime":"2026-12-21 08:00:00","TimeZone":"UTC+01:00","DST":false,"NtpEnable":true})";
            s.default_reply.payload.assign(reply.begin(), reply.end());
        });
        drevik_init_param_s init{};
        init.role = 5;
        init.conn_max_num = 128;
        init.log_cb = quiet;
        drevik_init(&init);
        drevik_connect_param_s p{};
        p.version = 0x00020002;
        std::strcpy(p.ip, "127.0.0.1");
        p.port = camera.port();
        std::strcpy(p.username, "admin");
        std::strcpy(p.password, "Bench-Pass-1");
        p.timeout = 3;
        p.heartbeat_interval = 60;
        result = drevik_connect(&p, &session);
    }
};

Session& shared() {
    static Session s;
    return s;
}

void BM_GetRoundTrip(benchmark::State& state) {
    Session& s = shared();
    if (s.result != MIRV_RET_SUCCESS) {
        state.SkipWithError(("connect failed: " + std::to_string(s.result)).c_str());
        return;
    }
    uint8_t buf[512];
    int64_t failed = 0;
    for (auto _ : state) {
        uint32_t len = sizeof buf;
        if (drevik_get_datetime(s.session, 0, buf, &len) != MIRV_RET_SUCCESS) ++failed;
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
    // Summed over the threads: requests that did not come back with 100.
    state.counters["failed"] = benchmark::Counter(static_cast<double>(failed));
}
BENCHMARK(BM_GetRoundTrip)->Threads(1)->Threads(8)->Threads(64)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (shared().session != nullptr) drevik_disconnect(shared().session);
    drevik_release();
    sservice_exit();
    return 0;
}
