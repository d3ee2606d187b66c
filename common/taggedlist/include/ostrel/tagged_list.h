#pragma once
// A list of pooled records that move between lists (idle, online or
// active): intrusive, doubly linked, with a tag each record carries while it
// is in the list. Records are handed out again and again, so each carries a
// generation that changes with every use; the handle callers hold is the
// record's address marked with that generation, and a handle kept from an
// earlier use never finds the record in its later life. No lock: each list's
// owner guards it.
//
// A record type T has: uint32_t list_tag (0 in no list), T* prev, T* next,
// uint16_t generation.
#include <cstddef>
#include <cstdint>

namespace ostrel {

enum class ListChange { Done, AlreadyInAList, NotInThisList };

// Handles keep the generation in the top 16 bits of the address, which user
// space of x86-64 and AArch64 never uses; a record above that range (none in
// practice) keeps its plain address as handle.
constexpr unsigned kHandleGenerationShift = 48;
constexpr uintptr_t kHandleAddressMask = (uintptr_t{1} << kHandleGenerationShift) - 1;
static_assert(sizeof(uintptr_t) == 8, "handles carry their generation in a 64-bit pointer");

template <typename T>
uintptr_t record_handle_value(const T* record) {
    const auto address = reinterpret_cast<uintptr_t>(record);
    if ((address & ~kHandleAddressMask) != 0) return address;
    return address | (static_cast<uintptr_t>(record->generation) << kHandleGenerationShift);
}

// The handle of the record's current generation.
template <typename Handle, typename T>
Handle* record_handle(const T* record) {
    return reinterpret_cast<Handle*>(record_handle_value(record));
}

// The record a handle was made from, without looking at it: only a handle
// found in a list (find) or a record known to live may be dereferenced.
template <typename T>
T* record_of_handle(const void* handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    return reinterpret_cast<T*>(value & kHandleAddressMask);
}

// Whether `handle` is of the record's current generation.
template <typename T>
bool handle_is_current(const T* record, const void* handle) {
    return record != nullptr && record_handle_value(record) == reinterpret_cast<uintptr_t>(handle);
}

template <typename T>
struct TaggedList {
    explicit TaggedList(uint32_t list_tag) : tag(list_tag) {}

    uint32_t tag;
    T* head = nullptr;
    uint32_t count = 0;

    // In front; refused when the record is in a list already.
    ListChange push_front(T* r) {
        if (r->list_tag != 0) return ListChange::AlreadyInAList;
        r->prev = nullptr;
        r->next = head;
        if (head != nullptr) head->prev = r;
        head = r;
        r->list_tag = tag;
        ++count;
        return ListChange::Done;
    }

    ListChange remove(T* r) {
        if (r->list_tag != tag || !holds(r)) return ListChange::NotInThisList;
        if (r->prev != nullptr)
            r->prev->next = r->next;
        else
            head = r->next;
        if (r->next != nullptr) r->next->prev = r->prev;
        r->next = r->prev = nullptr;
        r->list_tag = 0;
        --count;
        return ListChange::Done;
    }

    T* pop_front() {
        T* r = head;
        if (r != nullptr) remove(r);
        return r;
    }

    // Compares addresses only: the record is not looked at.
    bool holds(const void* r) const {
        for (const T* n = head; n != nullptr; n = n->next)
            if (n == r) return true;
        return false;
    }

    // The record `handle` names, when it is in this list and of the handle's
    // generation; else null. The handle is never dereferenced.
    T* find(const void* handle) const {
        for (T* n = head; n != nullptr; n = n->next)
            if (handle_is_current(n, handle)) return n;
        return nullptr;
    }
};

}  // namespace ostrel
