// An event-loop RPC server serving on its own thread for one test, with its
// own timing wheel; stopped and joined at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "qerpc/rpcloopserver.h"
#include "testsupport/wait.h"
#include "timingwheel/timingwheel.h"

namespace pellwin::qerpc::testing {

struct LoopRun {
    std::unique_ptr<timingwheel::TimingWheel> wheel =
        std::make_unique<timingwheel::TimingWheel>(std::chrono::milliseconds(10), 4096);
    std::unique_ptr<RPCLoopServer> srv;
    std::thread serving;

    // Makes the server (or takes one made by the test), lets `setup` set its
    // fields, serves and waits until it is bound.
    LoopRun(const std::string& url, int64_t readTimeout, const std::function<void(RPCLoopServer&)>& setup,
            std::unique_ptr<RPCLoopServer> made = nullptr) {
        wheel->Start();
        if (made) {
            srv = std::move(made);
        } else {
            auto s = NewRPCLoopServer(url, readTimeout, wheel.get());
            EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().text());
            if (!s.ok()) return;
            srv = std::move(s).value();
        }
        if (setup) setup(*srv);
        serving = std::thread([this] { (void)srv->Serve(); });
        EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return !srv->Addr().empty(); }, 10000, 1))
            << "the server did not bind";
    }
    ~LoopRun() { Finish(); }
    void Finish() {
        if (srv) srv->Stop();
        if (serving.joinable()) serving.join();
    }
    uint16_t Port() const {
        auto a = srv->Addr();
        return static_cast<uint16_t>(std::stoi(a.substr(a.rfind(':') + 1)));
    }
};

// Builds under ThreadSanitizer run smaller loads.
constexpr bool kUnderTsan =
#if defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace pellwin::qerpc::testing
