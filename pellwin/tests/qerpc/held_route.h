// A controller that holds its route task until the connection it was handed
// closes, so a test can drop the client while a packet is being handled.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/echo_module.h"

namespace pellwin::qerpc::testing {

struct HeldRoute {
    std::atomic<bool> sawClose{false};
    std::atomic<bool> finished{false};

    void HoldOn(testsupport::EchoController& ctl) {
        ctl.onReq = [this](const RPCConnPtr& conn, packets::CmdPacket&, const qerpctest::Req&) -> Status {
            {
                std::lock_guard<std::mutex> l(mu_);
                started_ = true;
            }
            cv_.notify_all();
            // The bound is for a hang only: closing the client ends the wait.
            sawClose.store(conn->HandleClose()->WaitFor(std::chrono::seconds(30)));
            finished.store(true);
            return Ok();
        };
    }
    bool WaitStarted() {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, std::chrono::seconds(30), [&] { return started_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool started_ = false;
};

}  // namespace pellwin::qerpc::testing
