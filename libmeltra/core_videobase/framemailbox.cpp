#include "core_videobase/framemailbox.h"

#include <QMetaObject>

FrameMailbox::FrameMailbox(QObject* receiver) : receiver_(receiver) {}

bool FrameMailbox::publish(Delivery delivery) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || !receiver_) return false;
    const bool wasEmpty = !slot_;
    if (!wasEmpty) skipped_.fetch_add(1);
    slot_ = std::move(delivery);
    if (wasEmpty) {
        // Posted under the lock: close() on the receiver's thread cannot
        // finish (and the receiver cannot go) between the check and the post.
        std::weak_ptr<FrameMailbox> self = weak_from_this();
        QMetaObject::invokeMethod(
            receiver_,
            [self] {
                if (auto box = self.lock()) box->takeAndRun();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void FrameMailbox::takeAndRun() {
    Delivery delivery;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        delivery.swap(slot_);
    }
    if (!delivery) return;
    delivered_.fetch_add(1);
    delivery();
    shown_ = std::move(delivery);
}

void FrameMailbox::close() {
    Delivery dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        receiver_ = nullptr;
        dropped.swap(slot_);
    }
}

bool FrameMailbox::isClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}
