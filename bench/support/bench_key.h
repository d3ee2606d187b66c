#pragma once
// The random default packet key of a qerpc benchmark run, set once before
// the first packet; the log goes quiet at the same time, since connection
// lines say nothing about a figure.
#include <openssl/rand.h>

#include "logs/qelog.h"
#include "qerpc/packets/defaultkey.h"

namespace ostrel::bench {

inline const pellwin::Bytes& QerpcRunKey() {
    static const pellwin::Bytes key = [] {
        pellwin::Bytes k(23);
        RAND_bytes(k.data(), static_cast<int>(k.size()));
        (void)pellwin::packets::SetDefaultKey(k);
        pellwin::logs::DefaultLog()->SetLevel(pellwin::logs::Level::Warn);
        return k;
    }();
    return key;
}

}  // namespace ostrel::bench
