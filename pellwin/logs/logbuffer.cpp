#include "logs/logbuffer.h"

namespace pellwin::logs {

size_t LogBuffer::Write(const uint8_t* p, size_t n) {
    std::lock_guard<std::mutex> l(mu_);
    return rb_.Write(p, n);
}

std::shared_ptr<LogBuffer> NewLB(size_t size) { return std::make_shared<LogBuffer>(RingBuffer::RoundUpPow2(size)); }

}  // namespace pellwin::logs
