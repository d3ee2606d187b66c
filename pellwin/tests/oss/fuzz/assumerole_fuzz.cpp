// Answers of the temporary-credential service.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "oss/alioss/replies.h"

// An accepted credential must have both an access id and a token, or the run traps; the failure
// text and time readers only have to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto cred = pellwin::oss::alioss::ParseAssumeRoleAnswer(text);
    if (cred.ok() && (cred.value().AccessID.empty() || cred.value().Token.empty())) __builtin_trap();
    (void)pellwin::oss::alioss::StsFailure(400, text);
    (void)pellwin::oss::alioss::ParseRfc3339(text);
    return 0;
}
