// Arbitrary text through every masking pass and the log encoder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "logs/desensitizer.h"
#include "logs/encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const auto& d = pellwin::logs::DefaultDesensitizer();
    std::string masked = d.DesensitizeTextAuto(text);
    (void)d.DesensitizeIP(text);
    (void)d.DesensitizePhoneAuto(text);
    (void)d.DesensitizeAlphaNumAuto(text);
    pellwin::logs::Entry e;
    e.message = masked;
    e.fields.push_back(pellwin::logs::MakeField("raw", text));
    e.fields.push_back(pellwin::logs::MakeField("obj", pellwin::logs::Json{text}));
    std::string line;
    pellwin::logs::EncodeEntry(pellwin::logs::Encoding::Json, e, line);
    // One entry is one line, whatever the input.
    if (line.find('\n') != line.size() - 1) __builtin_trap();
    return 0;
}
