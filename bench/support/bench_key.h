#pragma once
// The default packet key of a qerpc benchmark run: a random one, set once
// before the first packet; the log goes quiet at the same time, since
// connection lines say nothing about a figure.
#include <openssl/rand.h>

#include "logs/qelog.h"
#include "qerpc/packets/defaultkey.h"

namespace ostrel::bench {

// The key the run's packets are under. The default key can be set only
// before its first use: once an earlier row of the program has used it (or
// the program set a key of its own), the key in force is the run's key, so
// clients always speak the key the servers read.
inline const pellwin::Bytes& QerpcRunKey() {
    static const pellwin::Bytes key = [] {
        pellwin::Bytes k(23);
        RAND_bytes(k.data(), static_cast<int>(k.size()));
        (void)pellwin::packets::SetDefaultKey(k);
        pellwin::logs::DefaultLog()->SetLevel(pellwin::logs::Level::Warn);
        return pellwin::packets::DefaultKey();
    }();
    return key;
}

}  // namespace ostrel::bench
