// The slots of a timing wheel, without a clock or a thread: functions filed
// by the tick they are due at. A slot holds every timer whose due tick falls
// on it in any turn; taking tick t leaves those of later turns in place.
// Slots are kept in pages made on first use and freed when empty, so a
// wheel of a million slots costs a few KB while idle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pellwin::timingwheel {

class Slots {
public:
    using Fn = std::function<void()>;

    explicit Slots(int64_t count);  // at least 1
    ~Slots();
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    void Add(int64_t due, Fn fn);
    // The functions due at tick t (due <= t), oldest first.
    std::vector<Fn> Take(int64_t t);

    int64_t Count() const { return count_; }
    size_t Pending() const { return pending_; }
    size_t PagesInUse() const;

private:
    struct Node {
        Node* next = nullptr;
        int64_t due = 0;
        Fn fn;
    };
    static constexpr int64_t kPageSlots = 4096;
    struct Page {
        Node* heads[kPageSlots] = {};
        int64_t used = 0;
    };

    const int64_t count_;
    std::vector<std::unique_ptr<Page>> pages_;
    size_t pending_ = 0;
};

}  // namespace pellwin::timingwheel
