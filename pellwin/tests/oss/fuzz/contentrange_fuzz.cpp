// Content-Range headers of range answers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "oss/alioss/replies.h"

// An accepted range must run forwards and end below the total, where a negative total skips that
// check; it is then matched against itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto r = pellwin::oss::alioss::ParseContentRange(text);
    if (r && (r->last < r->first || (r->total >= 0 && r->last >= r->total))) __builtin_trap();
    if (r) (void)pellwin::oss::alioss::RangeAnswers(*r, r->first, r->last);
    return 0;
}
