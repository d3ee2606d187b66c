#include "timingwheel/slots.h"

#include <algorithm>

namespace pellwin::timingwheel {

Slots::Slots(int64_t count)
    : count_(count < 1 ? 1 : count), pages_(static_cast<size_t>((count_ + kPageSlots - 1) / kPageSlots)) {}

Slots::~Slots() {
    for (auto& p : pages_) {
        if (!p) continue;
        for (Node* n : p->heads) {
            while (n) {
                Node* next = n->next;
                delete n;
                n = next;
            }
        }
    }
}

void Slots::Add(int64_t due, Fn fn) {
    int64_t slot = due % count_;
    auto& page = pages_[static_cast<size_t>(slot / kPageSlots)];
    if (!page) page = std::make_unique<Page>();
    Node*& head = page->heads[slot % kPageSlots];
    head = new Node{head, due, std::move(fn)};
    ++page->used;
    ++pending_;
}

std::vector<Slots::Fn> Slots::Take(int64_t t) {
    std::vector<Fn> out;
    int64_t slot = t % count_;
    auto& page = pages_[static_cast<size_t>(slot / kPageSlots)];
    if (!page) return out;
    Node** link = &page->heads[slot % kPageSlots];
    while (*link) {
        Node* n = *link;
        if (n->due <= t) {
            *link = n->next;
            out.push_back(std::move(n->fn));
            delete n;
            --page->used;
            --pending_;
        } else {
            link = &n->next;
        }
    }
    if (page->used == 0) page.reset();
    // The list is newest first.
    std::reverse(out.begin(), out.end());
    return out;
}

size_t Slots::PagesInUse() const {
    return static_cast<size_t>(std::count_if(pages_.begin(), pages_.end(), [](const auto& p) { return p != nullptr; }));
}

}  // namespace pellwin::timingwheel
