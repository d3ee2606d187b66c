// RingInt64: a sliding window of the last N non-zero samples with their time
// stamps, for send and receive rates.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pellwin {

class RingInt64 {
public:
    explicit RingInt64(int capacity);

    void Add(int64_t value);
    // (sum of the window, time of the oldest counted sample); (0, 0) once freed.
    std::pair<int64_t, int64_t> Sum() const;
    std::string Debug() const;
    void SetName(std::string name);
    std::string Name() const;
    void Free();
    int64_t Total() const;

private:
    std::vector<int64_t> array_;
    std::vector<int64_t> tt_;
    int64_t ott_ = 0;
    int idx_;
    int max_;
    int64_t total_ = 0;
    std::string name_;
    mutable std::mutex l_;
    bool isFree_ = false;
};

}  // namespace pellwin
