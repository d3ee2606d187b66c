// What the remote set-ups share while they wait: a queue of the requests
// that reached one set-up, and the table of waiting set-ups by the address
// (or link) they wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pellwin::uauser {

template <typename T>
class ArrivalQueue {
public:
    void Put(const T& v) {
        std::lock_guard<std::mutex> l(mu_);
        got_.push_back(v);
        cv_.notify_all();
    }
    // The next one that came, none once `deadline` passed.
    std::optional<T> Next(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> l(mu_);
        if (!cv_.wait_until(l, deadline, [&] { return !got_.empty(); })) return std::nullopt;
        T v = got_.front();
        got_.pop_front();
        return v;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<T> got_;
};

template <typename Setup>
class SetupTable {
public:
    using Ptr = std::shared_ptr<Setup>;
    Ptr Open(const std::string& where) {
        auto s = std::make_shared<Setup>();
        std::lock_guard<std::mutex> l(mu_);
        waiting_[where] = s;
        return s;
    }
    void Close(const std::string& where) {
        std::lock_guard<std::mutex> l(mu_);
        waiting_.erase(where);
    }
    // The set-up waiting there; none: nobody waits there.
    Ptr Find(const std::string& where) const {
        std::lock_guard<std::mutex> l(mu_);
        auto it = waiting_.find(where);
        return it == waiting_.end() ? nullptr : it->second;
    }
    template <typename Pred>
    Ptr FindIf(Pred pred) const {
        std::lock_guard<std::mutex> l(mu_);
        for (const auto& [where, s] : waiting_)
            if (pred(*s)) return s;
        return nullptr;
    }

private:
    mutable std::mutex mu_;
    std::map<std::string, Ptr> waiting_;
};

// A set-up filed while one dial runs and taken out however the dial ends.
template <typename Setup>
class Filed {
public:
    Filed(SetupTable<Setup>& table, std::string where)
        : table_(table), where_(std::move(where)), setup_(table_.Open(where_)) {}
    ~Filed() { table_.Close(where_); }
    Filed(const Filed&) = delete;
    Filed& operator=(const Filed&) = delete;
    Setup& operator*() const { return *setup_; }
    Setup* operator->() const { return setup_.get(); }

private:
    SetupTable<Setup>& table_;
    const std::string where_;
    const std::shared_ptr<Setup> setup_;
};

}  // namespace pellwin::uauser
