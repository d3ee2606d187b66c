#pragma once
// Seeded random steps on a pool (allocate, fill a pattern, release) with the
// invariant checker after every step.
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "pool_checker.h"
#include "system/memory_pool.h"

namespace drevik_test {

struct Area {
    unsigned char* p;
    size_t size;
    uint8_t pattern;
};

inline void fill(const Area& a) { std::memset(a.p, a.pattern, a.size); }

inline bool intact(const Area& a) {
    for (size_t i = 0; i < a.size; ++i)
        if (a.p[i] != a.pattern) return false;
    return true;
}

// Live areas of all threads, to prove that no two ever overlap.
class Registry {
public:
    // False when the new area overlaps a live one.
    bool add(const Area& a) {
        std::lock_guard<std::mutex> guard(mutex_);
        auto next = areas_.lower_bound(a.p);
        if (next != areas_.end() && next->first < a.p + a.size) return false;
        if (next != areas_.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second > a.p) return false;
        }
        areas_[a.p] = a.size;
        return true;
    }
    void remove(const Area& a) {
        std::lock_guard<std::mutex> guard(mutex_);
        areas_.erase(a.p);
    }

private:
    std::mutex mutex_;
    std::map<unsigned char*, size_t> areas_;
};

// Sizes from 1 byte to a few KB, weighted towards small ones.
inline size_t drawSize(std::mt19937_64& rng) {
    switch (rng() % 4) {
    case 0: return 1 + rng() % 16;
    case 1: return 1 + rng() % 256;
    case 2: return 1 + rng() % 2048;
    default: return 1 + rng() % 6000;
    }
}

// Runs `steps` random steps; returns the first failure or an empty string.
inline std::string runSteps(MemoryPool* pool, Registry& registry, uint64_t seed, int steps) {
    std::mt19937_64 rng(seed);
    std::vector<Area> live;
    for (int step = 0; step < steps; ++step) {
        const bool allocate = live.empty() || rng() % 100 < 55;
        if (allocate) {
            Area a{nullptr, drawSize(rng), static_cast<uint8_t>(rng())};
            a.p = static_cast<unsigned char*>(MemoryPoolAlloc(pool, a.size));
            if (a.p) {
                if (!registry.add(a)) return "step " + std::to_string(step) + ": area overlaps a live one";
                fill(a);
                live.push_back(a);
            }
        } else {
            size_t i = rng() % live.size();
            Area a = live[i];
            live[i] = live.back();
            live.pop_back();
            if (!intact(a)) return "step " + std::to_string(step) + ": a live area was overwritten";
            registry.remove(a);
            if (MemoryPoolFree(pool, a.p) != 0) return "step " + std::to_string(step) + ": release refused";
        }
        std::string err = checkPool(pool);
        if (!err.empty()) return "step " + std::to_string(step) + ": " + err;
    }
    for (const Area& a : live) {
        if (!intact(a)) return "end: a live area was overwritten";
        registry.remove(a);
        MemoryPoolFree(pool, a.p);
    }
    return checkPool(pool);
}

}  // namespace drevik_test
