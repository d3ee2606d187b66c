// What the agent does with the events of its device connections: the
// shared close callback with its notice to the client, the frame callback
// that routes a camera's audio and video, and the HTTP post to a session's
// callback address.
#pragma once

#include <memory>
#include <string>

#include "common/aconvert/aconvert.h"
#include "uauser/qorvsdkcb.h"
#include "uauser/ravlink/ravlink.h"

namespace pellwin::global {

// The audio converter the close callback releases channels of and the frame
// callback converts with; none: no converter runs.
void SetAudioHander(std::shared_ptr<aconvert::AudioConvert> h);
std::shared_ptr<aconvert::AudioConvert> AudioHander();

// Every connection the agent opens gets the one instance made at start-up.
class HandleClose : public uauser::RavlinkCB {
public:
    void CloseCB(const std::string& userid, const std::string& did, const std::string& connText) override;
};
// The instance of the start-up step; none before it.
uauser::RavlinkCBPtr SharedHandleClose();
void SetSharedHandleClose(uauser::RavlinkCBPtr h);

// Tells the session that opened the user's connection to the device that
// it closed.
void ClosecbNotice(const std::string& userid, const std::string& did);

// The process-wide device callbacks (the instance UserAgentCB() gives). Only the frames are routed here; the
// other events are logged and dropped until their forwarding exists.
class UserAgentCallbacks : public uauser::QorvSdkCB {
public:
    Status AudioVideoCB(const std::string& userid, const std::string& did, const uauser::CallAVPacket& pkt) override;
    std::string ConnQeiotCmdCB(const std::string& userid, const std::string& did, const std::string& json) override;
    void CustomerCB(const std::string& userid, const std::string& did, const Bytes& payload) override;
    std::string CustomerCmdCB(const std::string& userid, const std::string& did, const std::string& json) override;
    void FileCB(const std::string& userid, const std::string& did, const uauser::CallFilePacket& pkt) override;
    void FileRecvRateCB(const std::string& userid, const std::string& did, uint64_t fileId, int64_t recvSize) override;
    void FirewareRateCB(const std::string& userid, const std::string& did, int32_t channel, int32_t rate) override;
    void QeiotCmdCB(const std::string& userid, const std::string& json) override;
    void StorageFormatRateCB(const std::string& userid, const std::string& did, int32_t channel,
                             int32_t rate) override;
};

// The frame's way to the client once no live session took it.
void sendToClient(const std::string& did, const uauser::CallAVPacket& pkt);

// POSTs the JSON body to the URL and returns the answer's body whatever its
// status; empty when the exchange fails.
std::string callURL(const std::string& body, const std::string& url);

// The most frames a session's A/V queue takes beyond which frames are dropped.
inline constexpr size_t kAVQueueLimit = 1000;

}  // namespace pellwin::global
