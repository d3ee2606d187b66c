// The command packets' reply table: SafeChannel over CmdPacket replies, with
// the names the clients use.
#pragma once

#include <memory>

#include "cmap/safechannel.h"
#include "qerpc/packets/cmdpacket.h"

namespace pellwin::qerpc {

using CmdPacketPtr = std::shared_ptr<packets::CmdPacket>;
using ReplyQueue = Channel<CmdPacketPtr>;

class SafeChannel : public cmap::SafeChannel<CmdPacketPtr> {
public:
    void Close(uint64_t seq) { Delete(seq); }
    void DeleteAndClose(uint64_t seq) { Delete(seq); }
};

}  // namespace pellwin::qerpc
