// SList: a locked doubly linked list whose elements are handed to callers,
// used as a first-in first-out queue (PushBack + FrontAndRemove).
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace pellwin {

template <typename T>
class SList {
public:
    class Element {
    public:
        T Value;
        // True while the element is in some list.
        bool InList() const { return owner_ != nullptr; }

    private:
        friend class SList;
        explicit Element(T v) : Value(std::move(v)) {}
        const SList* owner_ = nullptr;
        typename std::list<std::shared_ptr<Element>>::iterator pos_;
    };
    using ElementPtr = std::shared_ptr<Element>;

    // An absent (null) value is ignored.
    void PushBack(T value) {
        if (isAbsent(value)) return;
        std::lock_guard<std::mutex> lock(lockMutex_);
        insertLocked(items_.end(), std::move(value));
    }
    ElementPtr PushFront(T value) {
        std::lock_guard<std::mutex> lock(lockMutex_);
        return insertLocked(items_.begin(), std::move(value));
    }
    // Inserts after `mark` when it belongs to this list; else nothing.
    ElementPtr InsertAfter(T value, const ElementPtr& mark) {
        std::lock_guard<std::mutex> lock(lockMutex_);
        if (!mark || mark->owner_ != this) return nullptr;
        return insertLocked(std::next(mark->pos_), std::move(value));
    }
    void Remove(const ElementPtr& e) {
        std::lock_guard<std::mutex> lock(lockMutex_);
        if (e && e->owner_ == this) eraseLocked(e);
    }
    // Removes the back element and returns its value.
    std::optional<T> Pop() {
        std::lock_guard<std::mutex> lock(lockMutex_);
        if (items_.empty()) return std::nullopt;
        ElementPtr e = items_.back();
        eraseLocked(e);
        return std::move(e->Value);
    }
    ElementPtr Front() const {
        std::lock_guard<std::mutex> lock(lockMutex_);
        return items_.empty() ? nullptr : items_.front();
    }
    ElementPtr Back() const {
        std::lock_guard<std::mutex> lock(lockMutex_);
        return items_.empty() ? nullptr : items_.back();
    }
    ElementPtr FrontAndRemove() {
        std::lock_guard<std::mutex> lock(lockMutex_);
        if (items_.empty()) return nullptr;
        ElementPtr e = items_.front();
        eraseLocked(e);
        return e;
    }
    size_t Len() const {
        std::lock_guard<std::mutex> lock(lockMutex_);
        return items_.size();
    }
    bool IsEmpty() const { return Len() == 0; }

    // For callers that walk the elements themselves; not re-entrant.
    void Lock() { lockMutex_.lock(); }
    void Unlock() { lockMutex_.unlock(); }
    // Walk while holding Lock().
    template <typename Fn>
    void ForEachLocked(Fn fn) const {
        for (const auto& e : items_) fn(e);
    }

private:
    static bool isAbsent(const T& v) {
        if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
            return v == nullptr;
        } else if constexpr (std::is_constructible_v<bool, const T&> && !std::is_arithmetic_v<T>) {
            return !static_cast<bool>(v);
        } else {
            return false;
        }
    }
    ElementPtr insertLocked(typename std::list<ElementPtr>::iterator at, T value) {
        ElementPtr e(new Element(std::move(value)));
        e->owner_ = this;
        e->pos_ = items_.insert(at, e);
        return e;
    }
    void eraseLocked(const ElementPtr& e) {
        items_.erase(e->pos_);
        e->owner_ = nullptr;
    }

    std::list<ElementPtr> items_;
    mutable std::mutex lockMutex_;
};

}  // namespace pellwin
