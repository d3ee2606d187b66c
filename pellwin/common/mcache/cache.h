// mcache::Cache<V>: a concurrent table keyed by text with an entry count.
// Set never replaces (a caller that wants to replace removes first), so the
// count moves only when a key really comes or goes. Unlike pellwin::Cache it
// has no bound and walks without holding any lock, so a walk's callback may
// use the same cache.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "baselib/common/result.h"
#include "cmap/syncmap.h"

namespace pellwin::mcache {

template <typename V>
class Cache {
public:
    // The count as read before the store, plus 1 when the key was new; a
    // present key keeps its first value. The error is always empty.
    Result<int32_t> Set(const std::string& key, V value) {
        int32_t before = count_.load();
        bool present = cache_.LoadOrStore(key, std::move(value)).second;
        if (present) return before;
        count_.fetch_add(1);
        return before + 1;
    }

    Result<V> Get(const std::string& key) const {
        auto v = cache_.Load(key);
        if (!v) return Result<V>(V{}, Error::Format("sess, not find key: %s", key));
        return std::move(*v);
    }

    void Remove(const std::string& key) {
        if (cache_.Delete(key)) count_.fetch_sub(1);
    }

    // Every entry present during the walk, once; the walk never stops early.
    Status IterCb(const std::function<void(const std::string&, const V&)>& cb) const {
        cache_.Range([&](const std::string& k, const V& v) {
            cb(k, v);
            return true;
        });
        return Ok();
    }

    int32_t Len() const { return count_.load(); }

private:
    std::atomic<int32_t> count_{0};
    cmap::SyncMap<std::string, V> cache_;
};

}  // namespace pellwin::mcache
