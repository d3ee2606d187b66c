// The engine serving on its own thread for one test, with a handler that
// hands each event's connection to the test and answers as told.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "qerpc/qeloop/engine.h"

namespace pellwin::qeloop::testing {

// Serves an engine on a second thread and lets a test follow it through shared state. The engine's
// callbacks write that state under mu and signal cv, and the test blocks in Wait until its
// condition holds. EngineRun starts Run on its thread, returns once OnBoot has set eng or the wait
// has timed out, and stops and joins in its destructor.
class Recorder : public EventHandler {
public:
    // Runs on the loop for every traffic event; default: keep the bytes.
    std::function<Action(const LoopConnPtr&)> onTraffic;

    Action OnBoot(Engine& e) override {
        std::lock_guard<std::mutex> l(mu);
        eng = &e;
        cv.notify_all();
        return Action::None;
    }
    void OnShutdown(Engine&) override {
        std::lock_guard<std::mutex> l(mu);
        ++shutdowns;
        eng = nullptr;
        cv.notify_all();
    }
    std::pair<Bytes, Action> OnOpen(const LoopConnPtr& c) override {
        std::lock_guard<std::mutex> l(mu);
        opened.push_back(c);
        cv.notify_all();
        return {{}, Action::None};
    }
    Action OnClose(const LoopConnPtr& c, const std::optional<Error>&) override {
        std::lock_guard<std::mutex> l(mu);
        closed.push_back(c);
        cv.notify_all();
        return Action::None;
    }
    Action OnTraffic(const LoopConnPtr& c) override {
        // The test's handler runs before mu is taken, so it may lock mu itself; the event is
        // recorded only after it returns.
        Action a = onTraffic ? onTraffic(c) : Action::None;
        std::lock_guard<std::mutex> l(mu);
        traffic.push_back(c);
        cv.notify_all();
        return a;
    }
    std::pair<std::chrono::milliseconds, Action> OnTick() override { return {{}, Action::None}; }

    // pred is evaluated with mu held, so it may read the fields but must not lock mu. False means
    // it still did not hold at the timeout.
    template <typename Pred>
    bool Wait(Pred pred, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> l(mu);
        return cv.wait_for(l, timeout, [&] { return pred(); });
    }

    std::mutex mu;
    std::condition_variable cv;
    Engine* eng = nullptr;
    int shutdowns = 0;
    std::vector<LoopConnPtr> opened, closed, traffic;
};

struct EngineRun {
    Recorder h;
    std::thread serving;
    Status result = Ok();
    std::string addr;

    explicit EngineRun(const std::string& url, Options opts = {}) {
        serving = std::thread([this, url, opts] { result = Run(h, url, opts); });
        EXPECT_TRUE(h.Wait([&] { return h.eng != nullptr; })) << "the engine did not boot";
        std::lock_guard<std::mutex> l(h.mu);
        if (h.eng) addr = h.eng->Addr();
    }
    ~EngineRun() { Stop(); }
    void Stop() {
        {
            // OnShutdown clears eng under this lock, so a non-null eng stays set during the call.
            // The join waits until the lock is released, since OnShutdown needs it.
            std::lock_guard<std::mutex> l(h.mu);
            if (h.eng) h.eng->Stop();
        }
        if (serving.joinable()) serving.join();
    }
    uint16_t Port() const { return static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1))); }
};

}  // namespace pellwin::qeloop::testing
