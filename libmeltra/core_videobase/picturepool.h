#pragma once
// PicturePool: RGB24 pictures for painting whose pixels come back for the
// next picture once the last QImage sharing them is gone, so a stream of
// pictures of one size allocates nothing after the first few. A converter
// writes straight into the picture it takes; the picture then travels to the
// widget (and stays there while shown) owning its pixels, with no copy.
//
// Any thread may take pictures and any thread may drop them; the pool may go
// first, its pictures then free their own pixels.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "meltra_global.h"

class MELTRA_EXPORT PicturePool : public std::enable_shared_from_this<PicturePool> {
public:
    // Each buffer has `tail` bytes more after the last row (for converters
    // whose stores pass a row's end); at most `spare` returned buffers of
    // the current size are kept.
    static std::shared_ptr<PicturePool> create(std::size_t tail = 0, int spare = 4);
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // A writable picture of width x height in Format_RGB888, rows aligned to
    // 32 bytes; a null image for a size of 0 or when memory runs out.
    QImage take(int width, int height);

    // Buffers waiting for reuse (the tests look at it).
    int spareCount() const;

private:
    PicturePool(std::size_t tail, int spare);
    struct Lease;
    static void giveBack(void* lease);
    void keep(std::uint8_t* data, std::size_t size);

    const std::size_t tail_;
    const int spareLimit_;
    mutable std::mutex mutex_;
    // The buffer size of the latest picture taken; only such buffers are kept.
    std::size_t currentSize_ = 0;
    std::vector<std::uint8_t*> spare_;
};
