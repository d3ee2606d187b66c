// Many threads calling at once, for the tests that every caller gets its
// own answer.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace pellwin::qerpc::testing {

// Runs `threads` callers, each `calls` times; how many calls said true.
inline int ParallelCalls(int threads, int calls, const std::function<bool(int thread, int call)>& one) {
    std::atomic<int> good{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < calls; ++i)
                if (one(t, i)) good.fetch_add(1);
        });
    }
    for (auto& c : callers) c.join();
    return good.load();
}

}  // namespace pellwin::qerpc::testing
