// Single datagrams through both datagram parsers.
#include <cstddef>
#include <cstdint>

#include "qerpc/packets/readers.h"

using namespace pellwin;
using namespace pellwin::packets;

namespace {

// Hands over the whole datagram on the first Read and EOF on the next. Bytes beyond the caller's n
// are dropped, not kept for a later call, as with a datagram socket.
class OneShot : public Reader {
public:
    OneShot(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    Result<size_t> Read(uint8_t* buf, size_t n) override {
        if (done_) return Error::Eof();
        done_ = true;
        size_t k = n < n_ ? n : n_;
        for (size_t i = 0; i < k; ++i) buf[i] = d_[i];
        return k;
    }

private:
    const uint8_t* d_;
    size_t n_;
    bool done_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto got = UnpackUDPQERPC(data, size);
    // A failed body may still come with a record, so the test is hasValue() and not ok();
    // half-read packets get packed too.
    if (got.hasValue()) (void)got.value()->Pack();
    static const Bytes key = ToBytes("fuzz-fixed-connection-key");
    OneShot r(data, size);
    auto adv = ReadUDPPacketAdv(r, true, key);
    if (adv.hasValue()) (void)adv.value()->String();
    return 0;
}
