// Context: cancellation with a parent and an optional deadline. Cancelling a
// context cancels its children; a child's deadline is never later than its
// parent's. Deadlines and waits use the steady clock.
#pragma once

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "baselib/common/error.h"

namespace pellwin {

class Context;
using ContextPtr = std::shared_ptr<Context>;

class Context : public std::enable_shared_from_this<Context> {
public:
    using Clock = std::chrono::steady_clock;

    // The root: never cancelled, no deadline.
    static ContextPtr Background();
    static ContextPtr WithCancel(const ContextPtr& parent);
    static ContextPtr WithDeadline(const ContextPtr& parent, Clock::time_point deadline);
    static ContextPtr WithTimeout(const ContextPtr& parent, Clock::duration timeout);

    void Cancel();
    // True once cancelled or past the deadline.
    bool Done() const;
    // "context canceled" or "context deadline exceeded"; none while running.
    std::optional<Error> Err() const;
    std::optional<Clock::time_point> Deadline() const { return deadline_; }

    // Waits until done or until `timeout` has passed; true when done.
    bool WaitFor(Clock::duration timeout) const;
    void Wait() const;

    // Runs fn once when the context is cancelled (Cancel, or a cancelled
    // parent), on the cancelling thread; at once, here, when it already is.
    // A deadline passing runs nothing: a waiter bounds its wait by
    // Deadline(). Returns the id for RemoveOnDone; 0 when it ran at once or
    // the context is the root, which is never cancelled.
    uint64_t OnDone(std::function<void()> fn);
    // Once this returns the callback does not start any more.
    void RemoveOnDone(uint64_t id);

    Context() = default;  // use the factories

private:
    static ContextPtr make(const ContextPtr& parent, std::optional<Clock::time_point> deadline);
    void cancel();

    std::optional<Clock::time_point> deadline_;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    bool cancelled_ = false;
    std::vector<std::weak_ptr<Context>> children_;
    uint64_t nextCallback_ = 0;
    std::map<uint64_t, std::function<void()>> onDone_;
};

}  // namespace pellwin
