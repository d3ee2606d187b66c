// The function kinds through which qerpc clients and servers hand packets to
// their owners. An empty callback means the module's default handler.
#pragma once

#include <google/protobuf/message.h>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "baselib/common/result.h"
#include "mqtt/controlpacket.h"
#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/filepacket.h"
#include "qerpc/packets/hbpacket.h"
#include "qerpc/packets/wakeuppacket.h"
#include "qerpc/qetcp/rpcconn.h"

namespace pellwin::qerpc {

using qetcp::RPCConn;
using qetcp::RPCConnPtr;
using MessagePtr = std::shared_ptr<google::protobuf::Message>;

using pkgCallBack = std::function<Status(packets::QEPacket&, const RPCConnPtr&)>;
using hbCallBack = std::function<Status(packets::HBPacket&, const RPCConnPtr&)>;
using cmdCallBack = std::function<Status(packets::CmdPacket&, const RPCConnPtr&)>;
using avCallBack = std::function<Status(packets::AVPacket&, const RPCConnPtr&)>;
using customerCallBack = std::function<Status(packets::CustomerPacket&, const RPCConnPtr&)>;
using fileCallBack = std::function<Status(packets::FilePacket&, const RPCConnPtr&)>;
using WakeupCallBack = std::function<Status(packets::WakeupPacket&, const RPCConnPtr&)>;

// The per-kind callbacks clients and servers both carry; empty means the
// default handling.
struct PacketCallbacks {
    hbCallBack HBCB;
    cmdCallBack CmdCB;
    avCallBack AVCB;
    customerCallBack CustomerCB;
    fileCallBack FileCB;
    WakeupCallBack WakeupCB;
};

// Servers: the first look at every packet; false means consumed.
using prehookCallBack = std::function<bool(packets::QEPacket&, const RPCConnPtr&)>;
// (code, command name, handler error, response value, RPC type).
using handleErrorCallBack = std::function<void(uint64_t, const std::string&, const std::optional<Error>&,
                                               const MessagePtr&, uint8_t)>;
// (command name, elapsed ms, RPC type).
using handleProfCallBack = std::function<void(const std::string&, int64_t, uint8_t)>;
using mqttCallBack = std::function<void(mqtt::ControlPacket&, const RPCConnPtr&)>;
using attrDefine = std::function<std::any()>;

}  // namespace pellwin::qerpc
