// Cache: a keyed store with an entry count and an optional bound. Set and
// Del are single steps, so the count never drifts from the number of keys.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "baselib/common/result.h"

namespace pellwin {

template <typename V>
class Cache {
public:
    explicit Cache(int max) : max_(max < 0 ? 0 : max) {}

    Result<int> Set(const std::string& key, V value) {
        std::lock_guard<std::mutex> l(mu_);
        auto it = map_.find(key);
        if (it != map_.end()) {
            it->second = std::move(value);
            return count_;
        }
        if (max_ != 0 && count_ >= max_) return Result<int>(count_, Error::Format("cc, max connect over flow(%d)", max_));
        map_.emplace(key, std::move(value));
        return ++count_;
    }
    Result<int> AddORUpdate(const std::string& key, V value) { return Set(key, std::move(value)); }

    Result<V> Get(const std::string& key) const {
        std::lock_guard<std::mutex> l(mu_);
        auto it = map_.find(key);
        if (it == map_.end()) return Error::Format("cc, not find: %s", key);
        return it->second;
    }
    void Del(const std::string& key) {
        std::lock_guard<std::mutex> l(mu_);
        if (map_.erase(key) > 0) --count_;
    }
    void Delete(const std::string& key) { Del(key); }

    // Visits a snapshot, so visit may call back into the cache.
    void Range(const std::function<bool(const std::string&, const V&)>& visit) const {
        std::vector<std::pair<std::string, V>> items;
        {
            std::lock_guard<std::mutex> l(mu_);
            items.assign(map_.begin(), map_.end());
        }
        for (const auto& [k, v] : items)
            if (!visit(k, v)) return;
    }
    int Len() const {
        std::lock_guard<std::mutex> l(mu_);
        return count_;
    }

private:
    const int max_;
    int count_ = 0;
    std::unordered_map<std::string, V> map_;
    mutable std::mutex mu_;
};

}  // namespace pellwin
