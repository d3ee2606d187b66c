// Wire bytes from a peer into a QeiotCmd, then its JSON form.
#include <cstddef>
#include <cstdint>

#include "base/common/common.pb.h"
#include "logs/qelog.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        pellwin::logs::DefaultLog()->SetLevel(pellwin::logs::Level::Fatal);
        return true;
    }();
    (void)quiet;
    common::QeiotCmd c;
    if (!pellwin::pbjson::DecodeWire(data, size, c).ok()) return 0;
    (void)pellwin::pbjson::ToJson(c);
    std::string again;
    (void)pellwin::pbjson::EncodeWire(c, again);
    return 0;
}
