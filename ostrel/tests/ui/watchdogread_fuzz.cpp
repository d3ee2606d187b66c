// The watchdog read splitter on any bytes: the commands it gives are the
// read's prefix, joined, and what follows that prefix starts no command.
#include <cstdint>
#include <cstdlib>

#include "ui/frmvideosystem/watchdogread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QByteArray joined;
    for (WatchdogToken token : splitWatchdogRead(bytes)) {
        joined += watchdogTokenText(token);
    }
    if (!bytes.startsWith(joined)) {
        std::abort();
    }
    const QByteArray rest = bytes.mid(joined.size());
    for (WatchdogToken token : {WatchdogToken::Show, WatchdogToken::TestCrash}) {
        if (rest.startsWith(watchdogTokenText(token))) {
            std::abort();
        }
    }
    return 0;
}
