// Listing and multi-delete replies through their readers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "oss/alioss/replies.h"

// An accepted listing must not report a negative page size; the delete reader gets the same bytes
// and only has to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto page = pellwin::oss::alioss::ParseListBucketResult(text);
    if (page.ok() && page.value().MaxKeys < 0) __builtin_trap();
    (void)pellwin::oss::alioss::ParseDeleteResult(text);
    return 0;
}
