#pragma once
// FrameHandOff: carries the pictures of one source thread to one widget
// without the decode thread ever waiting for the widget's thread. The
// thread's receiveImage and four receiveFrame signals are connected
// directly (they run on the decode thread); each picture is copied into
// memory of its own there and published into the widget's FrameMailbox,
// which shows only the newest one. Snapshots, recordings and the decode
// itself do not pass here and lose nothing.
//
// attach/detach and the counters belong to the widget's thread.
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSize>

#include <cstdint>
#include <memory>

#include "meltra_global.h"

class AbstractVideoThread;
class AbstractVideoWidget;
class FrameMailbox;

class MELTRA_EXPORT FrameHandOff {
public:
    FrameHandOff() = default;
    ~FrameHandOff();
    FrameHandOff(const FrameHandOff&) = delete;
    FrameHandOff& operator=(const FrameHandOff&) = delete;

    // Detaches from any earlier thread first.
    void attach(AbstractVideoThread* thread, AbstractVideoWidget* widget);
    // Unwires the signals and closes the mailbox: a picture published later
    // is dropped and none reaches the widget any more.
    void detach();
    bool isAttached() const { return mailbox_ != nullptr; }
    // The size the widget draws pictures at, in device pixels, told to the
    // attached thread and to every later one; empty for the full picture.
    void setDrawnSize(const QSize& size);

    // Pictures replaced before they were painted, over every attachment.
    std::uint64_t skippedForDisplay() const;
    // Pictures handed to the widget, over every attachment.
    std::uint64_t delivered() const;

private:
    std::shared_ptr<FrameMailbox> mailbox_;
    // Keeps the last attachment's mailbox (and the picture it showed last,
    // which a surface child may still paint) until the next one.
    std::shared_ptr<FrameMailbox> previous_;
    QList<QMetaObject::Connection> connections_;
    QPointer<AbstractVideoThread> thread_;
    QSize drawnSize_;
    std::uint64_t skippedBefore_ = 0;
    std::uint64_t deliveredBefore_ = 0;
};
