// The built-in connection key: the Key of every packet whose connection has no
// fixed key of its own. A compiled-in development default that the agent's
// configuration replaces once, before the first packet is made; after the
// first use it is read-only. Never logged and never part of an error text.
#pragma once

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::packets {

// The key in force. The first call fixes it for the life of the process.
const Bytes& DefaultKey();

// Replaces the compiled-in default. Refused once the key has been used or
// set, and for an empty key.
Status SetDefaultKey(const Bytes& key);

}  // namespace pellwin::packets
