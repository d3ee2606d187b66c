// RpcProf: running figures of the commands the qerpc servers handle (count,
// min/avg/max time, errors) and the latest calls and errors in two
// overwriting queues, for the agent's health pages.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "baselib/slist/queue.h"
#include "qerpc/callbacks.h"

namespace pellwin::qerpc {

// JSON text of a message, for "in_arg" (the agent's JSON codec).
using MessageJson = std::function<std::string(const google::protobuf::Message&)>;

struct CallInfo {
    int64_t UTCSec = 0;
    int64_t UseMS = 0;
    uint64_t Code = 0;
    std::string Method;
    MessagePtr InArg;  // a copy of the request, secrets blanked
    uint8_t RPCType = 0;
    std::string ErrorMsg;
};

struct ProfInfo {
    int64_t Min = 0;
    int64_t Avg = 0;
    int64_t Max = 0;
    int64_t Count = 0;
    int64_t ErrCount = 0;
    std::vector<CallInfo> Calls;
    int64_t totalms = 0;  // never written
};

// JSON with the keys "min", "avg", "max", "count", "err_count", "calls" and,
// per call, "utc_sec", "use_ms", "code", "method", "in_arg", "rpc_type",
// "error_msg"; zero and empty values are left out. "in_arg" needs toJson.
std::string ProfInfoJson(const ProfInfo& info, const MessageJson& toJson);

// What the health endpoints use, in slot order.
class RpcProfer {
public:
    virtual ~RpcProfer() = default;
    virtual ProfInfo GetError() = 0;
    virtual ProfInfo GetProf() = 0;
    virtual ProfInfo GetProfNotCalls() = 0;
    virtual void HandleErrorCallBack(uint64_t code, const std::string& method, const std::optional<Error>& err,
                                     const MessagePtr& request, uint8_t rpcType) = 0;
    virtual void HandleProfCallBack(const std::string& method, int64_t useMs, uint8_t rpcType) = 0;
};

class RpcProf : public RpcProfer {
public:
    // Sizes outside 100..1000 become 100.
    RpcProf(int maxProf, int maxError, MessageJson toJson = {});

    // The summary with the reported errors (oldest first); the error queue
    // is empty afterwards. Every summary returned is a copy of its own.
    ProfInfo GetError() override;
    // The same with the reported calls.
    ProfInfo GetProf() override;
    ProfInfo GetProfNotCalls() override;
    void HandleErrorCallBack(uint64_t code, const std::string& method, const std::optional<Error>& err,
                             const MessagePtr& request, uint8_t rpcType) override;
    void HandleProfCallBack(const std::string& method, int64_t useMs, uint8_t rpcType) override;

    std::string Json(const ProfInfo& info) const { return ProfInfoJson(info, toJson_); }
    int MaxProf() const { return maxProf; }
    int MaxError() const { return maxError; }

    // The server callbacks that report here.
    handleErrorCallBack ErrorCallBack();
    handleProfCallBack ProfCallBack();

private:
    ProfInfo take(Queue<CallInfo>& queue);

    const int maxError;
    const int maxProf;
    Queue<CallInfo> errQueue;
    Queue<CallInfo> profQueue;
    std::mutex mu_;  // pf and the order of queue operations with it
    ProfInfo pf;
    MessageJson toJson_;
};

std::shared_ptr<RpcProf> NewRpcProf(int maxProf, int maxError, MessageJson toJson = {});

}  // namespace pellwin::qerpc
