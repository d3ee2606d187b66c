// SyncMap<K, V>: a general concurrent map. Range walks a snapshot, so the
// callback may add or remove entries of the same map.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pellwin::cmap {

template <typename K, typename V, typename Hash = std::hash<K>>
class SyncMap {
public:
    void Store(const K& key, V value) {
        std::unique_lock<std::shared_mutex> l(mu_);
        map_[key] = std::move(value);
    }
    std::optional<V> Load(const K& key) const {
        std::shared_lock<std::shared_mutex> l(mu_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    // The stored value and true, or stores `value` and returns it with false.
    std::pair<V, bool> LoadOrStore(const K& key, V value) {
        std::unique_lock<std::shared_mutex> l(mu_);
        auto [it, inserted] = map_.try_emplace(key, std::move(value));
        return {it->second, !inserted};
    }
    // Removes and returns the value, if any.
    std::optional<V> LoadAndDelete(const K& key) {
        std::unique_lock<std::shared_mutex> l(mu_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        std::optional<V> v = std::move(it->second);
        map_.erase(it);
        return v;
    }
    bool Delete(const K& key) {
        std::unique_lock<std::shared_mutex> l(mu_);
        return map_.erase(key) > 0;
    }
    size_t Len() const {
        std::shared_lock<std::shared_mutex> l(mu_);
        return map_.size();
    }
    void Range(const std::function<bool(const K&, const V&)>& fn) const {
        std::vector<std::pair<K, V>> items;
        {
            std::shared_lock<std::shared_mutex> l(mu_);
            items.assign(map_.begin(), map_.end());
        }
        for (const auto& [k, v] : items)
            if (!fn(k, v)) return;
    }

private:
    mutable std::shared_mutex mu_;
    std::unordered_map<K, V, Hash> map_;
};

}  // namespace pellwin::cmap
