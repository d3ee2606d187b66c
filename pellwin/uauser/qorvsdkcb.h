// The callbacks through which device connections hand camera events to the
// session that owns them. The service core implements them; a connection
// whose settings hold none logs and drops the event.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "uauser/callrecords.h"

namespace pellwin::uauser {

class QorvSdkCB {
public:
    virtual ~QorvSdkCB() = default;

    // In slot order.
    virtual Status AudioVideoCB(const std::string& userid, const std::string& did, const CallAVPacket& pkt) = 0;
    // The JSON of the camera's QeiotCmd in, the JSON of the answer's out
    // (empty: no answer).
    virtual std::string ConnQeiotCmdCB(const std::string& userid, const std::string& did, const std::string& json) = 0;
    virtual void CustomerCB(const std::string& userid, const std::string& did, const Bytes& payload) = 0;
    // The JSON of a CustomCmd request in, the JSON of its answer out.
    virtual std::string CustomerCmdCB(const std::string& userid, const std::string& did, const std::string& json) = 0;
    virtual void FileCB(const std::string& userid, const std::string& did, const CallFilePacket& pkt) = 0;
    virtual void FileRecvRateCB(const std::string& userid, const std::string& did, uint64_t fileId,
                                int64_t recvSize) = 0;
    virtual void FirewareRateCB(const std::string& userid, const std::string& did, int32_t channel, int32_t rate) = 0;
    // The JSON of a CallQeiotCmd from the message queue.
    virtual void QeiotCmdCB(const std::string& userid, const std::string& json) = 0;
    virtual void StorageFormatRateCB(const std::string& userid, const std::string& did, int32_t channel,
                                     int32_t rate) = 0;
};

using QorvSdkCBPtr = std::shared_ptr<QorvSdkCB>;

}  // namespace pellwin::uauser
