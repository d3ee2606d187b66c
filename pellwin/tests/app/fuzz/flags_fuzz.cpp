// The command-line parser on argument vectors made from the input (NUL
// separates arguments): it ends in one of its three outcomes, a refusal
// always carries its message, and the usage is whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }
    const auto p = pellwin::cmd::ParseFlags(std::vector<std::string>(args.begin() + 1, args.end()));
    switch (p.kind) {
        case pellwin::cmd::ParseKind::Bad:
            if (p.error.empty()) std::abort();
            break;
        case pellwin::cmd::ParseKind::Run:
        case pellwin::cmd::ParseKind::Help:
            if (!p.error.empty()) std::abort();
            break;
    }
    const std::string usage = pellwin::cmd::Usage(args.front());
    if (usage.rfind("Usage of " + args.front() + ":\n", 0) != 0) std::abort();
    return 0;
}
