#include "qorvpp/split.h"

#include "baselib/common/format.h"

namespace pellwin::qorvpp {

Result<size_t> QorvppSplitSize(const uint8_t* data, size_t size) {
    if (size <= 5) return size_t{0};
    if (data[0] != kMarker0 || data[1] != kMarker1)
        return Error::Format("fix header: %x, not match", Bytes(data, data + 2));
    size_t total = (size_t{data[2]} << 8 | data[3]) + 4;
    if (size < total) return size_t{0};
    return total;
}

Result<SplitResult> QorvppSplit(const Bytes& buf) {
    auto n = QorvppSplitSize(buf.data(), buf.size());
    if (!n) return n.error();
    SplitResult out;
    if (n.value() == 0) {
        out.rest = buf;
        return out;
    }
    out.frame.assign(buf.begin(), buf.begin() + static_cast<long>(n.value()));
    out.rest.assign(buf.begin() + static_cast<long>(n.value()), buf.end());
    return out;
}

Status SplitStream::Feed(const uint8_t* data, size_t size, const OnFrame& onFrame) {
    // Consumed bytes are dropped before new input is kept, so the buffer
    // holds at most one incomplete frame plus the new input.
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(start_));
    start_ = 0;
    buf_.insert(buf_.end(), data, data + size);
    for (;;) {
        auto n = QorvppSplitSize(buf_.data() + start_, buf_.size() - start_);
        if (!n) {
            buf_.clear();
            start_ = 0;
            return n.error();
        }
        if (n.value() == 0) return Ok();
        Qorvpp frame;
        Status st = frame.Unpack(buf_.data() + start_, n.value());
        start_ += n.value();
        onFrame(frame, st);
    }
}

}  // namespace pellwin::qorvpp
