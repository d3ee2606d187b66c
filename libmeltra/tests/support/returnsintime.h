#pragma once
// For calls that must return from a wait promptly once woken: the test makes
// the wait far longer than any deadline here, so that returning at all shows
// the wake-up worked, and waits for the call on state, not on a stopwatch.
#include <chrono>
#include <future>
#include <utility>

namespace meltra_test {

// A wait no test sits out.
constexpr int kHourMs = 3600 * 1000;

// Runs `call` on a helper thread; true once it has returned, false when it
// is still waiting after `limit` (the helper is then joined when the call
// ends, and the test program's time-out reports the hang).
template <class Call>
bool returnsInTime(Call call, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto done = std::async(std::launch::async, std::move(call));
    return done.wait_for(limit) == std::future_status::ready;
}

}  // namespace meltra_test
