#pragma once
// ViewerSizes: the sizes at which the widgets showing one source draw its
// pictures, so that the source converts a picture for painting once, at
// the size it is drawn, instead of at full size for the widget to scale.
// A viewer that gives an empty size (digital zoom, a size not known yet)
// wants the full picture.
//
// Viewers set and remove their sizes on their own threads; the decode
// thread reads the result once a picture without taking a lock.
#include <QSize>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "meltra_global.h"

class MELTRA_EXPORT ViewerSizes {
public:
    void set(const void* viewer, const QSize& size);
    void remove(const void* viewer);

    // The size pictures for painting are made at: the largest width and the
    // largest height any viewer draws; an empty size (the full picture) with
    // no viewer or when one of them wants the full picture.
    QSize wanted() const;

private:
    void publish();

    std::mutex mutex_;
    std::vector<std::pair<const void*, QSize>> viewers_;
    // Width in the high half, height in the low one; 0 for the full picture.
    std::atomic<std::uint64_t> wanted_{0};
};
