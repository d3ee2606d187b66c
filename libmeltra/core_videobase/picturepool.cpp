#include "core_videobase/picturepool.h"

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kAlignment = 32;

// Rows keep this much room past their last pixel: a converter's vector
// stores that pass a row's end must not reach into the next row, which
// may have been written already.
constexpr std::size_t kRowSlack = 64;

std::size_t rowBytes(int width) {
    return (static_cast<std::size_t>(width) * 3 + kRowSlack + kAlignment - 1) / kAlignment * kAlignment;
}

std::uint8_t* allocate(std::size_t size) { return static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, size)); }

}  // namespace

// What a picture's clean-up needs: the buffer and a way home.
struct PicturePool::Lease {
    std::weak_ptr<PicturePool> pool;
    std::uint8_t* data;
    std::size_t size;
};

std::shared_ptr<PicturePool> PicturePool::create(std::size_t tail, int spare) {
    return std::shared_ptr<PicturePool>(new PicturePool(tail, spare));
}

PicturePool::PicturePool(std::size_t tail, int spare)
    : tail_((tail + kAlignment - 1) / kAlignment * kAlignment), spareLimit_(spare < 0 ? 0 : spare) {}

PicturePool::~PicturePool() {
    for (std::uint8_t* data : spare_) std::free(data);
}

QImage PicturePool::take(int width, int height) {
    if (width <= 0 || height <= 0) return QImage();
    const std::size_t bpl = rowBytes(width);
    const std::size_t size = bpl * static_cast<std::size_t>(height) + tail_;
    std::uint8_t* data = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (size != currentSize_) {
            // A new size (a resize): the buffers of the old one are of no more use.
            for (std::uint8_t* old : spare_) std::free(old);
            spare_.clear();
            currentSize_ = size;
        }
        if (!spare_.empty()) {
            data = spare_.back();
            spare_.pop_back();
        }
    }
    if (data == nullptr) data = allocate(size);
    if (data == nullptr) return QImage();
    auto* lease = new (std::nothrow) Lease{weak_from_this(), data, size};
    if (lease == nullptr) {
        std::free(data);
        return QImage();
    }
    return QImage(data, width, height, static_cast<int>(bpl), QImage::Format_RGB888, &PicturePool::giveBack, lease);
}

void PicturePool::giveBack(void* info) {
    auto* lease = static_cast<Lease*>(info);
    if (auto pool = lease->pool.lock())
        pool->keep(lease->data, lease->size);
    else
        std::free(lease->data);
    delete lease;
}

void PicturePool::keep(std::uint8_t* data, std::size_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (size == currentSize_ && static_cast<int>(spare_.size()) < spareLimit_) {
            spare_.push_back(data);
            return;
        }
    }
    std::free(data);
}

int PicturePool::spareCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(spare_.size());
}
