// The controller of each camera command package: the six that act on a
// camera's request, and the quiet one for every other (TimeSet's with the
// sequence number in its closing line).
#pragma once

#include <memory>
#include <type_traits>

#include "TimeSet.pb.h"
#include "ravlink/ipc/user/acting.h"
#include "ravlink/ipc/user/quiet.h"

namespace pellwin::ipcuser {

template <typename Req, typename Resp>
qerpc::RpcerPtr<Req, Resp> NewCameraController(const char* name) {
    if constexpr (std::is_same_v<Req, CustomCmd::Req>) {
        return NewCustomCmder();
    } else if constexpr (std::is_same_v<Req, ExecIOTCMD::Req>) {
        return NewExecIOTCMDer();
    } else if constexpr (std::is_same_v<Req, FileRecvRate::Req>) {
        return NewFileRecvRateer();
    } else if constexpr (std::is_same_v<Req, FirmwareRate::Req>) {
        return NewFirmwareRateer();
    } else if constexpr (std::is_same_v<Req, StorageFormatRate::Req>) {
        return NewStorageFormatRateer();
    } else if constexpr (std::is_same_v<Req, LanAuth::Req>) {
        return NewLanAuther();
    } else if constexpr (std::is_same_v<Req, TimeSet::Req>) {
        return std::make_shared<QuietController<Req, Resp>>(name, DestructLine::WithSeq);
    } else {
        return std::make_shared<QuietController<Req, Resp>>(name);
    }
}

}  // namespace pellwin::ipcuser
