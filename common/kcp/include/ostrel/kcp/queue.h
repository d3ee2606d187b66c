// Intrusive circular doubly linked list: the four segment queues of a control
// block. The head is a sentinel, so a queue must not be moved once in use.
#pragma once

namespace ostrel::kcp {

struct QueueNode {
    QueueNode* next = this;
    QueueNode* prev = this;
};

struct Queue {
    QueueNode head;

    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    bool empty() const { return head.next == &head; }
    QueueNode* first() { return head.next; }
    QueueNode* last() { return head.prev; }
    const QueueNode* first() const { return head.next; }
    QueueNode* end() { return &head; }
    const QueueNode* end() const { return &head; }

    void push_back(QueueNode* n) { insert_after(head.prev, n); }

    static void insert_after(QueueNode* pos, QueueNode* n) {
        n->prev = pos;
        n->next = pos->next;
        pos->next->prev = n;
        pos->next = n;
    }

    static void unlink(QueueNode* n) {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        n->next = n;
        n->prev = n;
    }

    // Moves every node of other to the tail of this queue; other ends empty.
    void splice_back(Queue& other) {
        if (other.empty()) return;
        QueueNode* f = other.head.next;
        QueueNode* l = other.head.prev;
        f->prev = head.prev;
        head.prev->next = f;
        l->next = &head;
        head.prev = l;
        other.head.next = &other.head;
        other.head.prev = &other.head;
    }
};

}  // namespace ostrel::kcp
