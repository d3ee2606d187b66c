// Connections that end under a running task: each time the device's
// connection of the user is up, the test closes it, until the task is done.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "common/global/global.h"
#include "testsupport/wait.h"

namespace pellwin::testsupport {

// The number of connections closed; each wait for the next one ends after
// `wait` at the latest.
inline size_t CloseEachConnectionUntilDone(const std::string& user, const std::string& did,
                                           const std::atomic<bool>& done, std::chrono::milliseconds wait) {
    auto connected = [&] {
        auto ci = global::ConnectionCache.Get(global::ConnKey(user, did));
        return ci.ok() && ci.value()->Conn->State() == uauser::Ravlink::kStateConnected ? ci.value()->Conn
                                                                                          : uauser::RavlinkPtr();
    };
    size_t closes = 0;
    while (!done.load()) {
        (void)ostrel::testsupport::waitUntil([&] { return done.load() || connected() != nullptr; }, wait);
        if (auto link = connected()) {
            (void)link->Close();
            ++closes;
        }
    }
    return closes;
}

}  // namespace pellwin::testsupport
