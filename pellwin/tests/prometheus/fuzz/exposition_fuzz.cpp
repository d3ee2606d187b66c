// The exposition writer with arbitrary family names, help texts and label
// values: whatever it accepts must read back, unchanged, through the strict
// reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "prometheus/registry.h"
#include "textreader.h"

using namespace pellwin::prometheus;

namespace {

// Pieces separated by 0x00 bytes: name, help, label values, value bytes.
std::vector<std::string> split(const uint8_t* data, size_t size) {
    // Starting with one piece keeps out.back() valid and gives empty input a piece of its own; n
    // zero bytes yield n + 1 pieces, so a, 0, 0, b becomes "a", "" and "b".
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) out.emplace_back();
        else out.back() += static_cast<char>(data[i]);
    }
    return out;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parts = split(data, size);
    while (parts.size() < 5) parts.emplace_back();
    // The first byte of the fifth piece serves twice: bit 0 picks the kind here and bit 1 picks
    // the division below. An empty piece means a gauge holding 0.
    const Kind kind = !parts[4].empty() && (parts[4][0] & 1) ? Kind::Counter : Kind::Gauge;
    auto made = Family::Make(parts[0], parts[1], kind, {"micro", "region"});
    if (!made.ok()) return 0;
    auto family = made.value();
    Registry reg;
    check(reg.Register(family).ok());
    check(reg.Gather().empty());
    double v = 0;
    // Bytes 1 and 2 fold to 1 * 7 + 2 = 9. Long input can reach infinity but not NaN, so the final
    // == comparison holds for whatever value was stored.
    for (unsigned char c : parts[4]) v = v * 7 + c;
    if (!parts[4].empty() && (parts[4][0] & 2)) v /= 8;
    const std::vector<std::string> labels{parts[2], parts[3]};
    const bool stored = kind == Kind::Counter ? family->Add(labels, v).ok() : family->Set(labels, v).ok();
    const std::string text = reg.Gather();
    auto parsed = testing::ReadExposition(text);
    check(parsed.ok());
    // A refused value must leave the family without samples, and such a family writes nothing.
    if (!stored) {
        check(text.empty());
        return 0;
    }
    check(parsed.value().size() == 1);
    const auto& f = parsed.value()[0];
    check(f.name == parts[0] && f.help == parts[1]);
    check(f.samples.size() == 1);
    check(f.samples[0].labels.at("micro") == parts[2] && f.samples[0].labels.at("region") == parts[3]);
    check(f.samples[0].value == v);
    return 0;
}
