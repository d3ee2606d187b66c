// What the client sends the agent over its WebSocket besides the bind and
// the keep-alive: answers to the agent's commands, handed to the command
// that waits for them, and talk-back frames for a device of its session.
#pragma once

#include <string>
#include <string_view>

#include "baselib/common/result.h"
#include "common/global/ravlink_calls.h"
#include "uauser/callrecords.h"

namespace pellwin::global {

// A frame from the client: "session_id", "method" and a CallAVPacket as
// "body".
struct WebsocketAVPacket {
    std::string SessionID;
    std::string Method;
    bool HasBody = false;
    uauser::CallAVPacket Body;
};
Result<WebsocketAVPacket> DecodeWebsocketAVPacket(std::string_view text);

// Re-encode the answer in its record's key order and hand it to the
// session's waiting command; an answer nobody waits for, or one more than
// its queue holds, is dropped.
void pushCustomerCmd(const CallCustomerCmdAnswer& a);
void pushConnQeiotCmd(const ConnQeiotAnswer& a);
// The frame into the queue of the session's connection to body.did.
Status pushConnAVPacket(const WebsocketAVPacket& p);

// The answers as the waiting command reads them back.
Result<std::string> EncodeCustomerCmdAnswer(const CallCustomerCmdAnswer& a);
Result<std::string> EncodeConnQeiotAnswer(const ConnQeiotAnswer& a);

}  // namespace pellwin::global
