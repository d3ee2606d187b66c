#include "qerpc/qeloop/inbuffer.h"

#include <algorithm>
#include <cstring>

namespace pellwin::qeloop {

Error ErrIncompletePacket() { return Error("incomplete packet"); }

bool IsIncomplete(const Error& e) { return e.text() == "incomplete packet"; }

void InBuffer::Append(const uint8_t* data, size_t n) {
    if (n == 0) return;
    // Taken bytes go before the buffer grows, so it holds what waits and no more.
    if (head_ > 0 && (head_ == buf_.size() || buf_.size() + n > buf_.capacity())) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    buf_.insert(buf_.end(), data, data + n);
}

Result<ByteView> InBuffer::Peek(size_t n) {
    size_t have = InboundBuffered();
    if (n == kAll) return ByteView{buf_.data() + head_, have};
    if (have < n) return ErrIncompletePacket();
    return ByteView{buf_.data() + head_, n};
}

Result<size_t> InBuffer::Discard(size_t n) {
    size_t k = std::min(n, InboundBuffered());
    head_ += k;
    if (head_ == buf_.size()) {
        buf_.clear();
        head_ = 0;
        // A large frame's room goes back once it is taken.
        if (buf_.capacity() > (1u << 20)) Bytes().swap(buf_);
    }
    return k;
}

Result<size_t> InBuffer::Read(uint8_t* out, size_t n) {
    size_t k = std::min(n, InboundBuffered());
    if (k == 0) return ErrIncompletePacket();
    std::memcpy(out, buf_.data() + head_, k);
    (void)Discard(k);
    return k;
}

}  // namespace pellwin::qeloop
