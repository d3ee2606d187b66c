// LocalConnData: a session's codec of the provisioning exchange over
// Bluetooth or the camera's access point: IoT commands to and from local
// packets, and the Bluetooth fragments of one message. The shared key comes
// from the owner (the agent's `local_conn_key` setting) and is never logged.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/common/common.pb.h"
#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "iot/qorviotpb/localconnection.h"
#include "iot/qorviotpb/smallpacket.h"

namespace pellwin::uauser {

class LocalConnData {
public:
    explicit LocalConnData(std::string publicKey);

    // The device whose own key the later commands travel under.
    void SetDevice(const std::string& did, const std::string& lslat, const std::string& scode);
    bool DeviceSet() const;

    // Before SetDevice only the commands that travel under the shared key
    // (100 and 10008) are encoded.
    Result<Bytes> Encode(const ::common::QeiotCmd& qeiot) const;
    Result<::common::QeiotCmd> Decode(const Bytes& body) const;

    // Fragment idx (from 1) of the body, fragments of `mtu` bytes with their
    // head.
    Result<Bytes> SmallPacketSplitByIdx(const Bytes& body, int mtu, int idx) const;
    void SmallPacketPut(qorviotpb::SmallPacket p);
    // The put of a fragment received from a peer: refused, keeping the list
    // as it is, when numbered 0, numbered above the first kept fragment's
    // total, or when the list already holds as many as a message can have.
    Status SmallPacketAdd(qorviotpb::SmallPacket p);
    // Takes back the fragment put last, if any.
    void SmallPacketDropLast();
    size_t SmallPacketCount() const;
    // Forgets every kept fragment: a new exchange begins.
    void SmallPacketClear();
    // The kept fragments' payloads joined in sequence order; the kept list
    // stays as it is.
    Result<Bytes> SmallPacketPack() const;

private:
    mutable std::mutex mu_;
    bool deviceSet_ = false;
    qorviotpb::LocalConnection conn_;
    std::vector<qorviotpb::SmallPacket> packets_;
};

// A command of the device (and sub-device) under `seq`, stamped now, with
// one empty BaseCmd to fill.
::common::QeiotCmd NewSimpleIotCmd(const std::string& did, const std::string& sdid, int32_t seq);

}  // namespace pellwin::uauser
