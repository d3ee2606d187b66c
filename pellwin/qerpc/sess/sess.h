// Sessions: the connection table of servers that multiplex many peers, a
// concurrent map from text keys to values with a count and a key limit, on
// either of two stores chosen before use.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "baselib/common/result.h"
#include "cmap/shardedmap.h"
#include "cmap/syncmap.h"

namespace pellwin::sess {

template <typename V>
class Sessions {
public:
    using RangeCall = std::function<bool(const std::string&, const V&)>;

    // limit < 0: 100; 0: 10,000,000; otherwise the limit.
    explicit Sessions(int32_t limit) : max_(limit < 0 ? 100 : limit == 0 ? 10000000 : limit) {}

    // true: the sharded store; false: the general one. Set before use.
    void UseCmap(bool flag) { usecmap_ = flag; }

    // Stores or replaces. A new key beyond the limit is refused.
    Result<int32_t> Push(const std::string& key, V value) {
        // Look-up, limit test, count and store are one step for Push and Remove.
        std::lock_guard<std::mutex> step(step_);
        bool exists = usecmap_ ? cache_.Has(key) : Conns_.Load(key).has_value();
        int32_t now = count_.load();
        if (!exists) {
            if (max_ != 0 && now >= max_)
                return Result<int32_t>(now, Error::Format("sess, max connect over flow(%d)", max_));
            now = ++count_;
        }
        if (usecmap_) {
            cache_.Set(key, std::move(value));
        } else {
            Conns_.Store(key, std::move(value));
        }
        return now;
    }

    Result<V> Get(const std::string& key) const {
        auto v = usecmap_ ? cache_.Get(key) : Conns_.Load(key);
        if (!v) return Error::Format("sess, not find: %s", key);
        return std::move(*v);
    }

    void Remove(const std::string& key) {
        std::lock_guard<std::mutex> step(step_);
        bool removed = usecmap_ ? cache_.Remove(key) : Conns_.Delete(key);
        if (removed && --count_ < 0) count_ = 0;
    }

    // Removes the key only while it still holds `expected` (a key that a
    // newer value took stays); true when it did. One step with Push.
    bool CompareAndRemove(const std::string& key, const V& expected) {
        std::lock_guard<std::mutex> step(step_);
        auto v = usecmap_ ? cache_.Get(key) : Conns_.Load(key);
        if (!v || !(*v == expected)) return false;
        bool removed = usecmap_ ? cache_.Remove(key) : Conns_.Delete(key);
        if (removed && --count_ < 0) count_ = 0;
        return removed;
    }

    int32_t Len() const { return usecmap_ ? static_cast<int32_t>(cache_.Count()) : count_.load(); }
    int32_t Count() const { return count_.load(); }
    int32_t Max() const { return max_; }

    // Until fn returns false; the sharded store is walked on a copy.
    void RangeMap(const RangeCall& fn) const {
        if (usecmap_) {
            for (const auto& [k, v] : cache_.Items())
                if (!fn(k, v)) return;
        } else {
            Conns_.Range(fn);
        }
    }

    // Every entry; with the sharded store under its shard locks, so fn must
    // not add or remove entries of this table.
    Status CMapIter(const std::function<void(const std::string&, const V&)>& fn) const {
        if (usecmap_) {
            cache_.IterCb(fn);
        } else {
            Conns_.Range([&](const std::string& k, const V& v) {
                fn(k, v);
                return true;
            });
        }
        return Ok();
    }

private:
    std::atomic<int32_t> count_{0};
    const int32_t max_;
    bool usecmap_ = false;
    cmap::SyncMap<std::string, V> Conns_;
    cmap::ShardedMap<V> cache_;
    std::mutex step_;
};


// The table made by NewSessions(limit) in the servers; the owner keeps it in
// place (it holds locks, so it is neither copied nor moved).
template <typename V>
std::unique_ptr<Sessions<V>> NewSessions(int32_t limit) {
    return std::make_unique<Sessions<V>>(limit);
}

}  // namespace pellwin::sess
