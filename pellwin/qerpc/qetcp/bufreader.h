// BufReader: a read buffer in front of a connection, so that a frame's
// header bytes cost one socket read, not one each. Large reads bypass it.
#pragma once

#include <cstring>
#include <vector>

#include "baselib/common/io.h"

namespace pellwin::qetcp {

class BufReader : public Reader {
public:
    explicit BufReader(Reader& src, size_t size = 8192) : src_(src), buf_(size) {}

    Result<size_t> Read(uint8_t* out, size_t n) override {
        if (n == 0) return size_t{0};
        if (pos_ == end_) {
            if (n >= buf_.size()) return src_.Read(out, n);
            auto r = src_.Read(buf_.data(), buf_.size());
            if (!r.ok()) return r;
            pos_ = 0;
            end_ = r.value();
        }
        size_t k = std::min(n, end_ - pos_);
        std::memcpy(out, buf_.data() + pos_, k);
        pos_ += k;
        return k;
    }

    size_t Buffered() const { return end_ - pos_; }

    // Blocks until at least one byte is buffered. A reader that must pick
    // how to read the next frame (the connection's key may change while it
    // waits) decides after this returns, not before.
    Status Fill() {
        if (pos_ != end_) return Status();
        auto r = src_.Read(buf_.data(), buf_.size());
        if (!r.ok()) return r.error();
        pos_ = 0;
        end_ = r.value();
        return Status();
    }

private:
    Reader& src_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

}  // namespace pellwin::qetcp
