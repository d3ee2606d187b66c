#pragma once
// FrameMailbox: a single-slot hand-off of the newest picture from a decode
// thread to a widget. The decode thread puts a delivery (a call that shows
// one picture it owns) into the slot and never waits; the first delivery
// into an empty slot posts one queued call to the receiver, which takes the
// slot on its own thread and runs it. A delivery not yet taken is replaced
// by a newer one and counted as skipped for display.
//
// Shared-owned: the decode thread's connections hold it, so a publish that
// races a stop finds it closed and drops its picture. After close() returns
// nothing more is posted to the receiver and nothing taken runs.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "meltra_global.h"

class MELTRA_EXPORT FrameMailbox : public std::enable_shared_from_this<FrameMailbox> {
public:
    // Runs on the receiver's thread with the source that published it.
    using Delivery = std::function<void()>;

    explicit FrameMailbox(QObject* receiver);

    // Any thread. False when the mailbox is closed and the picture dropped.
    bool publish(Delivery delivery);
    // Receiver's thread: drops what waits and refuses every later publish.
    void close();
    bool isClosed() const;

    // Pictures replaced before they were shown.
    std::uint64_t skippedCount() const { return skipped_.load(); }
    // Pictures taken and shown.
    std::uint64_t deliveredCount() const { return delivered_.load(); }

private:
    void takeAndRun();

    mutable std::mutex mutex_;
    QObject* receiver_;
    Delivery slot_;
    // The delivery that ran last, kept (receiver's thread only) because a
    // render child may paint its pixels again until the next one.
    Delivery shown_;
    bool closed_ = false;
    std::atomic<std::uint64_t> skipped_{0};
    std::atomic<std::uint64_t> delivered_{0};
};
