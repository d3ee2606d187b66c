#pragma once
// The framing of a Drevik KCP byte stream: the marker "B9&$_@&)2E", a u32
// little-endian body length, the body. Bytes before a marker are skipped.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace fake_drevik {

class FrameCodec {
public:
    static std::vector<uint8_t> frame(const uint8_t* body, size_t len);

    // Appends stream bytes; complete frames become available to next().
    void feed(const uint8_t* data, size_t len);
    bool next(std::vector<uint8_t>& body);
    // Bytes skipped while looking for a marker.
    size_t skipped() const { return skipped_; }

private:
    std::vector<uint8_t> pending_;
    std::deque<std::vector<uint8_t>> frames_;
    size_t skipped_ = 0;
};

}  // namespace fake_drevik
