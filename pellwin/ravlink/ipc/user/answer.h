// The answer an acting controller writes back on the camera's connection.
#pragma once

#include <google/protobuf/message.h>

#include "qerpc/callbacks.h"
#include "uauser/conninfo.h"

namespace pellwin::ipcuser {

// Writes `resp` as the answer to `pkt` with its Code; no `resp` means the
// session had nothing to say, which goes out as Code 1 with an empty
// payload rather than as a success. A failed write is logged and returned.
Status WriteAnswer(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, const google::protobuf::Message* resp);

// Code `code` with an empty payload.
Status WriteRefusal(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, uint64_t code);

// The connection's attributes; none (after the debug line that says so)
// when it carries none, and the request then goes unanswered.
uauser::ConnInfoPtr AttributesOf(const qerpc::RPCConnPtr& conn, const packets::CmdPacket& pkt);

}  // namespace pellwin::ipcuser
