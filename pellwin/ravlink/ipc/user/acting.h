// The controllers that act on a camera's request: custom and IoT commands
// go to the session and their answers back to the camera, progress reports
// to the session followed by an empty answer, and LAN authentication is
// checked and handed to the attempt that waits for it.
#pragma once

#include "CustomCmd.pb.h"
#include "ExecIOTCMD.pb.h"
#include "FileRecvRate.pb.h"
#include "FirmwareRate.pb.h"
#include "LanAuth.pb.h"
#include "StorageFormatRate.pb.h"
#include "qerpc/binding.h"

namespace pellwin::ipcuser {

// The longest user or proof a LAN authentication may carry.
inline constexpr size_t kLanAuthFieldMax = 256;

qerpc::RpcerPtr<CustomCmd::Req, CustomCmd::Resp> NewCustomCmder();
qerpc::RpcerPtr<ExecIOTCMD::Req, ExecIOTCMD::Resp> NewExecIOTCMDer();
qerpc::RpcerPtr<FileRecvRate::Req, FileRecvRate::Resp> NewFileRecvRateer();
qerpc::RpcerPtr<FirmwareRate::Req, FirmwareRate::Resp> NewFirmwareRateer();
qerpc::RpcerPtr<StorageFormatRate::Req, StorageFormatRate::Resp> NewStorageFormatRateer();
qerpc::RpcerPtr<LanAuth::Req, LanAuth::Resp> NewLanAuther();

}  // namespace pellwin::ipcuser
