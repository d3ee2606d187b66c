// Any bytes a peer may send on a connection to the watchdog.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "clientcontract.h"
#include "controlmessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    // Fed in every split, as reads may split it.
    ControlMessage::Kind last = ControlMessage::Incomplete;
    for (int end = 0; end <= bytes.size(); ++end) {
        const ControlMessage message = ControlMessage::parse(bytes.left(end));
        if (message.kind == ControlMessage::SkipRequest &&
            message.token.size() != ClientContract::kSkipLoginTokenHexDigits) {
            std::abort();
        }
        if (end > ClientContract::kMaxControlBytes && message.kind == ControlMessage::Incomplete) {
            std::abort();
        }
        // Once decided, more bytes never change the verdict.
        if (last != ControlMessage::Incomplete && message.kind != last) {
            std::abort();
        }
        last = message.kind;
    }
    return 0;
}
