// The data-point stream converter on outside bytes fed in random pieces:
// after each piece the kept bytes are either what they were (refused) or
// an unfinished tail no longer than what was gathered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "logs/qelog.h"
#include "uauser/userqorvpp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin;
    // Every step's bytes at Debug would drown the run.
    static const bool quiet = (logs::DefaultLog()->SetLevel(logs::Level::Info), true);
    (void)quiet;
    uauser::UserQorvpp q;
    size_t at = 0;
    while (at < size) {
        // The first byte of each piece sets its length.
        const size_t want = 1 + data[at] % 64;
        ++at;
        const size_t n = want < size - at ? want : size - at;
        const Bytes piece(data + at, data + at + n);
        at += n;
        const Bytes before = q.Kept();
        auto got = q.GoInputByte(piece, 0);
        const Bytes after = q.Kept();
        if (!got.ok()) {
            if (after != before) std::abort();
            continue;
        }
        if (after.size() > before.size() + piece.size()) std::abort();
        // Whatever is kept is an unfinished frame: never a whole one.
        if (after.size() >= 6) {
            const size_t whole = (size_t{after[2]} << 8 | after[3]) + 4;
            if (after[0] != 0x55 || after[1] != 0xAA || after.size() >= whole) std::abort();
        }
        for (const auto& u : got.value()) {
            if (u.CmdType == 4 && !u.QeiotCmd) std::abort();
            (void)q.GoEncode(u);
        }
    }
    return 0;
}
