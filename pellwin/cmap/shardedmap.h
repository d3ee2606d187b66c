// ShardedMap<V>: text keys spread over a fixed number of shards, each a map
// under its own reader-writer lock.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pellwin::cmap {

template <typename V, size_t Shards = 32>
class ShardedMap {
public:
    void Set(const std::string& key, V value) {
        auto& s = shard(key);
        std::unique_lock<std::shared_mutex> l(s.mu);
        s.map[key] = std::move(value);
    }
    std::optional<V> Get(const std::string& key) const {
        const auto& s = shard(key);
        std::shared_lock<std::shared_mutex> l(s.mu);
        auto it = s.map.find(key);
        if (it == s.map.end()) return std::nullopt;
        return it->second;
    }
    bool Has(const std::string& key) const {
        const auto& s = shard(key);
        std::shared_lock<std::shared_mutex> l(s.mu);
        return s.map.count(key) > 0;
    }
    // True when the key was present.
    bool Remove(const std::string& key) {
        auto& s = shard(key);
        std::unique_lock<std::shared_mutex> l(s.mu);
        return s.map.erase(key) > 0;
    }
    size_t Count() const {
        size_t n = 0;
        for (const auto& s : shards_) {
            std::shared_lock<std::shared_mutex> l(s.mu);
            n += s.map.size();
        }
        return n;
    }
    // A copy of every entry.
    std::vector<std::pair<std::string, V>> Items() const {
        std::vector<std::pair<std::string, V>> out;
        for (const auto& s : shards_) {
            std::shared_lock<std::shared_mutex> l(s.mu);
            out.insert(out.end(), s.map.begin(), s.map.end());
        }
        return out;
    }
    // Calls fn for every entry, each shard under its read lock: fn must not
    // change this map.
    void IterCb(const std::function<void(const std::string&, const V&)>& fn) const {
        for (const auto& s : shards_) {
            std::shared_lock<std::shared_mutex> l(s.mu);
            for (const auto& [k, v] : s.map) fn(k, v);
        }
    }

private:
    struct Shard {
        mutable std::shared_mutex mu;
        std::unordered_map<std::string, V> map;
    };
    static size_t index(const std::string& key) {
        // FNV-1a: cheap and spreads short keys such as "ip:port" well.
        uint32_t h = 2166136261u;
        for (unsigned char c : key) h = (h ^ c) * 16777619u;
        return h % Shards;
    }
    Shard& shard(const std::string& key) { return shards_[index(key)]; }
    const Shard& shard(const std::string& key) const { return shards_[index(key)]; }

    std::array<Shard, Shards> shards_;
};

}  // namespace pellwin::cmap
