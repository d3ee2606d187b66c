#include "baselib/common/context.h"

namespace pellwin {

ContextPtr Context::Background() {
    static const ContextPtr root = std::make_shared<Context>();
    return root;
}

ContextPtr Context::make(const ContextPtr& parent, std::optional<Clock::time_point> deadline) {
    auto child = std::make_shared<Context>();
    auto inherited = parent ? parent->deadline_ : std::nullopt;
    if (inherited && (!deadline || *inherited < *deadline)) deadline = inherited;
    child->deadline_ = deadline;
    // The root is never cancelled: its children need no registration.
    if (parent && parent != Background()) {
        std::lock_guard<std::mutex> lock(parent->mu_);
        if (parent->cancelled_) {
            child->cancelled_ = true;
        } else {
            // Drop children that are gone so long-lived parents do not grow.
            auto& kids = parent->children_;
            kids.erase(std::remove_if(kids.begin(), kids.end(), [](const auto& w) { return w.expired(); }), kids.end());
            kids.push_back(child);
        }
    }
    return child;
}

ContextPtr Context::WithCancel(const ContextPtr& parent) { return make(parent, std::nullopt); }

ContextPtr Context::WithDeadline(const ContextPtr& parent, Clock::time_point deadline) {
    return make(parent, deadline);
}

ContextPtr Context::WithTimeout(const ContextPtr& parent, Clock::duration timeout) {
    return make(parent, Clock::now() + timeout);
}

void Context::Cancel() { cancel(); }

void Context::cancel() {
    std::vector<std::weak_ptr<Context>> kids;
    std::map<uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (cancelled_) return;
        cancelled_ = true;
        kids.swap(children_);
        callbacks.swap(onDone_);
        cv_.notify_all();
    }
    for (auto& [id, fn] : callbacks) fn();
    for (auto& w : kids)
        if (auto c = w.lock()) c->cancel();
}

bool Context::Done() const {
    std::lock_guard<std::mutex> lock(mu_);
    return cancelled_ || (deadline_ && Clock::now() >= *deadline_);
}

std::optional<Error> Context::Err() const {
    std::lock_guard<std::mutex> lock(mu_);
    if (cancelled_) return Error("context canceled");
    if (deadline_ && Clock::now() >= *deadline_) return Error("context deadline exceeded");
    return std::nullopt;
}

bool Context::WaitFor(Clock::duration timeout) const {
    auto until = Clock::now() + timeout;
    if (deadline_ && *deadline_ < until) until = *deadline_;
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_until(lock, until, [&] { return cancelled_; });
    return cancelled_ || (deadline_ && Clock::now() >= *deadline_);
}

void Context::Wait() const {
    std::unique_lock<std::mutex> lock(mu_);
    if (deadline_) {
        cv_.wait_until(lock, *deadline_, [&] { return cancelled_; });
    } else {
        cv_.wait(lock, [&] { return cancelled_; });
    }
}

uint64_t Context::OnDone(std::function<void()> fn) {
    if (!fn || this == Background().get()) return 0;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!cancelled_) {
            uint64_t id = ++nextCallback_;
            onDone_.emplace(id, std::move(fn));
            return id;
        }
    }
    fn();
    return 0;
}

void Context::RemoveOnDone(uint64_t id) {
    if (id == 0) return;
    std::lock_guard<std::mutex> lock(mu_);
    onDone_.erase(id);
}

}  // namespace pellwin
