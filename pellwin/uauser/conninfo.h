// The attributes a camera's client connection carries in its attribute
// slot (GetAttr/SetAttr): who the camera is and where its requests go. The
// connection set-up fills them once; Ext and LastCmd70 change later and are
// locked.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CustomCmd.pb.h"
#include "ExecIOTCMD.pb.h"
#include "base/common/common.pb.h"
#include "qerpc/callbacks.h"

namespace pellwin::uauser {

// An answer to the camera, or none when the session gave none (no client,
// none in time, nothing readable).
using CustomCmdFunc = std::function<std::optional<CustomCmd::Resp>(const std::string& did, const CustomCmd::Req& req,
                                                                   const qerpc::RPCConnPtr& conn)>;
using IotCmdFunc = std::function<std::optional<ExecIOTCMD::Resp>(const std::string& did, const ExecIOTCMD::Req& req,
                                                                 const qerpc::RPCConnPtr& conn)>;
// Returns once the session has the figures.
using FileRecvFunc = std::function<void(const std::string& did, uint64_t fileID, int64_t recvSize)>;
using ROMRateCB = std::function<void(const std::string& did, int32_t channel, int32_t rate,
                                     const qerpc::RPCConnPtr& conn)>;
using FORMATRateCB = ROMRateCB;

class ConnInfo {
public:
    std::string RemoteDid;
    CustomCmdFunc CustomCmdCB;
    IotCmdFunc IotCmdCB;
    FileRecvFunc FileRecv;
    ROMRateCB ROMRATECB;
    FORMATRateCB FORMATCB;

    void SetExt(std::any v) {
        std::lock_guard<std::mutex> l(mu_);
        ext_ = std::move(v);
    }
    std::any Ext() const {
        std::lock_guard<std::mutex> l(mu_);
        return ext_;
    }
    void SetLastCmd70(std::shared_ptr<const ::common::QeiotCmd> cmd) {
        std::lock_guard<std::mutex> l(mu_);
        lastCmd70_ = std::move(cmd);
    }
    std::shared_ptr<const ::common::QeiotCmd> LastCmd70() const {
        std::lock_guard<std::mutex> l(mu_);
        return lastCmd70_;
    }

private:
    mutable std::mutex mu_;
    std::any ext_;
    std::shared_ptr<const ::common::QeiotCmd> lastCmd70_;
};

using ConnInfoPtr = std::shared_ptr<ConnInfo>;

// The attributes of a connection: none when it has no connection, no
// attributes or attributes of another kind.
inline ConnInfoPtr ConnInfoOf(const qerpc::RPCConnPtr& conn) {
    if (!conn) return nullptr;
    auto a = conn->GetAttr();
    if (!a.ok()) return nullptr;
    if (const auto* p = std::any_cast<ConnInfoPtr>(&a.value())) return *p;
    return nullptr;
}

}  // namespace pellwin::uauser
