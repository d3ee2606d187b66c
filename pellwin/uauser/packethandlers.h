// What a camera connection does with the media, file and custom packets a
// camera sends: decrypt, turn into the session's records and hand them to
// its callbacks. Bad packets are logged and dropped; the connection stays.
#pragma once

#include <string>

#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/filepacket.h"
#include "uauser/callrecords.h"
#include "uauser/qorvsdkcb.h"

namespace pellwin::uauser {

// Who a packet came from, for the records and the log lines.
struct PacketSource {
    std::string userid;
    std::string did;
    std::string connText;
};

// The record of a received A/V packet, read with automatic decryption off:
// decrypted here, its extension data read as a detection description
// (empty: "{}"; unreadable: no ext_json, logged).
Result<CallAVPacket> DecodeAVPacket(packets::AVPacket& p, const PacketSource& from);

// The JSON of a detection description block; an error when it does not decode.
Result<std::string> AIDescJson(const Bytes& ext);

void HandleAVPacket(const QorvSdkCBPtr& cb, packets::AVPacket& p, const PacketSource& from);
void HandleFilePacket(const QorvSdkCBPtr& cb, packets::FilePacket& p, const PacketSource& from);
void HandleCustomerPacket(const QorvSdkCBPtr& cb, packets::CustomerPacket& p, const PacketSource& from);

}  // namespace pellwin::uauser
