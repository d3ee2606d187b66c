// What the flood tests watch of their own process: threads, resident
// memory, and a sampler that keeps the highest thread count while it runs.
#pragma once

#include <dirent.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "testsupport/wait.h"

namespace pellwin::testsupport {

inline size_t threadCount() {
    size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

inline long rssKiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long v = 0;
            in >> v;
            return v;
        }
        std::getline(in, key);
    }
    return 0;
}

// The soft descriptor limit raised to the hard one; the limit now in force.
inline rlim_t raiseFdLimit() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
    r.rlim_cur = r.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &r);
    (void)::getrlimit(RLIMIT_NOFILE, &r);
    return r.rlim_cur;
}

// Samples the thread count every few ms from construction until Stop.
class ThreadSampler {
public:
    ThreadSampler() : most_(threadCount()) {
        thread_ = std::thread([this] {
            (void)ostrel::testsupport::waitUntil(
                [this] {
                    size_t n = threadCount();
                    if (n > most_.load()) most_.store(n);
                    return stop_.load();
                },
                std::chrono::minutes(5), std::chrono::milliseconds(2));
        });
    }
    ~ThreadSampler() { Stop(); }
    size_t Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        return most_.load();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<size_t> most_;
    std::thread thread_;
};

}  // namespace pellwin::testsupport
