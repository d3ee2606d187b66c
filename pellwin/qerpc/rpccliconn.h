// RPCCliConn: the client connection the agent sends commands on and waits
// for answers (TCPCliConn and UDPCliConn).
#pragma once

#include <tuple>

#include "baselib/common/context.h"
#include "qerpc/callbacks.h"

namespace pellwin::qerpc {

using qetcp::Deadline;
using qetcp::LastActive;
using qetcp::LiveSpeed;
using qetcp::Speed;
using CmdPacketPtr = std::shared_ptr<packets::CmdPacket>;
// A command extension; none: the packet of the plain call.
using CmdExtPtr = std::shared_ptr<cmdext::QERpcExt>;

// What a synchronous call gives: the answer packet and its decoded message.
struct InvokeAnswer {
    CmdPacketPtr Packet;
    MessagePtr Message;
};

class RPCCliConn {
public:
    virtual ~RPCCliConn() = default;

    // In slot order.
    virtual Status Close() = 0;
    virtual Result<std::any> GetAttr() const = 0;
    virtual int64_t GetCreateTime() const = 0;
    virtual uint8_t GetCrypt() const = 0;
    virtual Bytes GetFixAESKey() const = 0;
    virtual LastActive GetLastActive() const = 0;
    virtual LiveSpeed GetLiveSpeed() const = 0;
    virtual uint64_t GetSeqID() = 0;
    virtual Speed GetSpeed() const = 0;
    virtual Result<uint32_t> GetState() const = 0;
    virtual ContextPtr HandleClose() const = 0;
    // The answer and its message; on failure after an answer came (decoding,
    // an unregistered command) both the answer and the error.
    virtual Result<InvokeAnswer> Invoke(const ContextPtr& ctx, uint64_t cmdID,
                                        const google::protobuf::Message& req) = 0;
    virtual Status InvokeAsync(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req) = 0;
    // The sequence number used; 0 when it failed before taking one.
    virtual Result<uint64_t> InvokeAsyncAdv(const ContextPtr& ctx, uint64_t cmdID,
                                            const google::protobuf::Message& req) = 0;
    // InvokeAsync and Invoke with an extension (flag 9); their close rules
    // are each client's.
    virtual Status InvokeAsyncWithCmdExt(const ContextPtr& ctx, uint64_t cmdID, const google::protobuf::Message& req,
                                         const CmdExtPtr& ext) = 0;
    virtual Result<InvokeAnswer> InvokeWithCmdExt(const ContextPtr& ctx, uint64_t cmdID,
                                                  const google::protobuf::Message& req, const CmdExtPtr& ext) = 0;
    virtual bool IsClose() const = 0;
    virtual std::string LocalAddr() const = 0;
    virtual std::string LogPre() const = 0;
    virtual std::string LogPreShort() const = 0;
    virtual Result<size_t> Read(uint8_t* buf, size_t n) = 0;
    virtual std::string RemoteAddr() const = 0;
    virtual Status SetAttr(std::any value) = 0;
    virtual void SetAutoCrypt(bool on, const Bytes& key) = 0;
    virtual void SetAutoHB(bool on) = 0;
    virtual void SetCrypt(uint8_t cipher) = 0;
    virtual Status SetDeadline(Deadline t) = 0;
    virtual void SetFixAESKey(const Bytes& key) = 0;
    virtual Status SetReadDeadline(Deadline t) = 0;
    virtual Status SetState(uint32_t state) = 0;
    virtual void SetWakeupCB(WakeupCallBack cb) = 0;
    virtual Status SetWriteDeadline(Deadline t) = 0;
    virtual void SetautoClose(bool on) = 0;
    virtual std::string String() const = 0;
    virtual std::string Type() const = 0;
    virtual Result<size_t> Write(const uint8_t* buf, size_t n) = 0;
};

using RPCCliConnPtr = std::shared_ptr<RPCCliConn>;

// The process-wide command sequence counter of every client connection:
// 1..0xFFFFFFF, then 1 again.
uint64_t NextCmdSeq();
// The number that follows `current` (0 at the start of the process).
constexpr uint64_t CmdSeqAfter(uint64_t current) { return current >= 0xFFFFFFF ? 1 : current + 1; }

}  // namespace pellwin::qerpc
