// Which API commands have a logic function in this build, and how a
// controller reaches it. A command whose function has not landed gets none
// and is refused by its handler with a logged reason.
#pragma once

#include <functional>

#include "logic/lgetavqueue.h"
#include "logic/lwriteavdata.h"
#include "logic/lwritecustomerdata.h"
#include "logic/lwritefiledata.h"
#include "logic/lconnvideoplay.h"
#include "logic/lconnvideopause.h"
#include "logic/lconnaudiopause.h"
#include "logic/lconntalkbackpause.h"
#include "logic/lconnvideoqosset.h"
#include "logic/lconnchanstate.h"
#include "logic/lconnvideochanchange.h"
#include "logic/lconnhistoryplanset.h"
#include "logic/lconnhistoryplanget.h"
#include "logic/lconnhistorydays.h"
#include "logic/lconnhistorydaylist.h"
#include "logic/lconnhistorythumget.h"
#include "logic/lconnhistoryplay.h"
#include "logic/lconnhistorypause.h"
#include "logic/lconnhistorydel.h"
#include "logic/lconnalarmget.h"
#include "logic/lconnalarmset.h"
#include "logic/lconnconfigget.h"
#include "logic/lconncustomcmd.h"
#include "logic/lconneventrecordget.h"
#include "logic/lconneventrecordset.h"
#include "logic/lconnfilestart.h"
#include "logic/lconnfilestop.h"
#include "logic/lconnfirmwarenotify.h"
#include "logic/lconnflipget.h"
#include "logic/lconnflipset.h"
#include "logic/lconngetnetworkinfo.h"
#include "logic/lconnircutget.h"
#include "logic/lconnircutset.h"
#include "logic/lconnledget.h"
#include "logic/lconnledset.h"
#include "logic/lconnmotionzoneget.h"
#include "logic/lconnmotionzoneset.h"
#include "logic/lconnnotifyget.h"
#include "logic/lconnnotifyset.h"
#include "logic/lconnpirget.h"
#include "logic/lconnpirset.h"
#include "logic/lconnpowerfreqget.h"
#include "logic/lconnpowerfreqset.h"
#include "logic/lconnpspadd.h"
#include "logic/lconnpspcall.h"
#include "logic/lconnpspdel.h"
#include "logic/lconnpsplist.h"
#include "logic/lconnptzctrl.h"
#include "logic/lconnreboot.h"
#include "logic/lconnreset.h"
#include "logic/lconnscreenshot.h"
#include "logic/lconnsecretget.h"
#include "logic/lconnsecretset.h"
#include "logic/lconnstorageformat.h"
#include "logic/lconnstorageinfo.h"
#include "logic/lconntimeget.h"
#include "logic/lconntimeset.h"
#include "logic/lconntimedcruiseget.h"
#include "logic/lconntimedcruiseset.h"
#include "logic/lconnvolumeget.h"
#include "logic/lconnvolumeset.h"
#include "logic/lconnwifiget.h"
#include "logic/lconnwifiset.h"
#include "logic/lconnwifiapget.h"
#include "logic/lconndircreate.h"
#include "logic/lconndirdel.h"
#include "logic/lconndiredit.h"
#include "logic/lconndirlist.h"
#include "logic/lconnfileadd.h"
#include "logic/lconnfiledel.h"
#include "logic/lconnfileedit.h"
#include "logic/lconnfilethumlist.h"
#include "logic/lconnfileattrset.h"
#include "logic/luadiscovery.h"
#include "logic/lconnaudioplay.h"
#include "logic/lconntalkbackplay.h"
#include "logic/lconnosdget.h"
#include "logic/lconnosdset.h"
#include "logic/lconngetflv.h"
#include "logic/lconnblewifiget.h"
#include "logic/lconnblewifiput.h"
#include "logic/lconnblewifiresp.h"
#include "logic/lconnqorvppencode.h"
#include "logic/lconnqorvppdecode.h"
#include "logic/lconnexeciotcmd.h"
#include "logic/lconnlowpowerget.h"
#include "logic/lconnlowpowerset.h"
#include "logic/lconngetconninfo.h"
#include "logic/luastartpush.h"
#include "logic/luastoppush.h"
#include "logic/lclosedevice.h"
#include "logic/lopendevice.h"
#include "controller/avqueueclear.h"
#include "model/session.h"
#include "ravlink/useragent/api_unit_headers.h"

namespace pellwin::controller {

template <typename Req, typename Resp>
using LogicFn = std::function<logic::LogicResult<Resp>(const qorvtx::ContextPtr&, const qerpc::RPCConnPtr&,
                                                       const qerpc::CmdPacketPtr&, const Req&)>;

// None: the command's logic is not in this build.
template <typename Req, typename Resp>
LogicFn<Req, Resp> LogicOf() {
    return {};
}

#define PELLWIN_WIRED_LOGIC(X) \
    X(GetAVQueue) \
    X(UADiscovery) \
    X(ConnAudioPlay) \
    X(ConnTalkbackPlay) \
    X(ConnOsdGet) \
    X(ConnOsdSet) \
    X(ConnGetFlv) \
    X(ConnBleWifiGet) \
    X(ConnBleWifiPut) \
    X(ConnBleWifiResp) \
    X(ConnQorvppEncode) \
    X(ConnQorvppDecode) \
    X(WriteAVData) \
    X(WriteCustomerData) \
    X(WriteFileData) \
    X(ConnVideoPlay) \
    X(ConnVideoPause) \
    X(ConnAudioPause) \
    X(ConnTalkbackPause) \
    X(ConnVideoQosSet) \
    X(ConnChanState) \
    X(ConnVideoChanChange) \
    X(ConnHistoryPlanSet) \
    X(ConnHistoryPlanGet) \
    X(ConnHistoryDays) \
    X(ConnHistoryDayList) \
    X(ConnHistoryThumGet) \
    X(ConnHistoryPlay) \
    X(ConnHistoryPause) \
    X(ConnHistoryDel) \
    X(ConnAlarmGet) \
    X(ConnAlarmSet) \
    X(ConnConfigGet) \
    X(ConnCustomCmd) \
    X(ConnEventRecordGet) \
    X(ConnEventRecordSet) \
    X(ConnFileStart) \
    X(ConnFileStop) \
    X(ConnFirmwareNotify) \
    X(ConnFlipGet) \
    X(ConnFlipSet) \
    X(ConnGetNetworkInfo) \
    X(ConnIRCutGet) \
    X(ConnIRCutSet) \
    X(ConnLedGet) \
    X(ConnLedSet) \
    X(ConnMotionzoneGet) \
    X(ConnMotionzoneSet) \
    X(ConnNotifyGet) \
    X(ConnNotifySet) \
    X(ConnPirGet) \
    X(ConnPirSet) \
    X(ConnPowerFreqGet) \
    X(ConnPowerFreqSet) \
    X(ConnPspAdd) \
    X(ConnPspCall) \
    X(ConnPspDel) \
    X(ConnPspList) \
    X(ConnPtzCtrl) \
    X(ConnReboot) \
    X(ConnReset) \
    X(ConnScreenshot) \
    X(ConnSecretGet) \
    X(ConnSecretSet) \
    X(ConnStorageFormat) \
    X(ConnStorageInfo) \
    X(ConnTimeGet) \
    X(ConnTimeSet) \
    X(ConnTimedcruiseGet) \
    X(ConnTimedcruiseSet) \
    X(ConnVolumeGet) \
    X(ConnVolumeSet) \
    X(ConnWifiGet) \
    X(ConnWifiSet) \
    X(ConnWifiAPGet) \
    X(ConnDirCreate) \
    X(ConnDirDel) \
    X(ConnDirEdit) \
    X(ConnDirList) \
    X(ConnFileAdd) \
    X(ConnFileDel) \
    X(ConnFileEdit) \
    X(ConnFileThumList) \
    X(ConnFileAttrSet) \
    X(ConnExecIOTCMD) \
    X(ConnLowPowerGet) \
    X(ConnLowPowerSet) \
    X(ConnGetConninfo) \
    X(UAStartPush) \
    X(UAStopPush) \

#define PELLWIN_WIRE_ONE(Cmd)                            \
    template <>                                          \
    inline LogicFn<Cmd::Req, Cmd::Resp> LogicOf() {      \
        return &::pellwin::logic::L##Cmd;                \
    }
PELLWIN_WIRED_LOGIC(PELLWIN_WIRE_ONE)
#undef PELLWIN_WIRE_ONE

// The functions that take the request alone.
#define PELLWIN_WIRE_PLAIN(Cmd, Fn)                                                                       \
    template <>                                                                                           \
    inline LogicFn<Cmd::Req, Cmd::Resp> LogicOf() {                                                       \
        return [](const qorvtx::ContextPtr& ctx, const qerpc::RPCConnPtr&, const qerpc::CmdPacketPtr&,    \
                  const Cmd::Req& req) { return Fn(ctx, req); };                                          \
    }
PELLWIN_WIRE_PLAIN(OpenDevice, ::pellwin::logic::LOpenDevice)
PELLWIN_WIRE_PLAIN(CloseDevice, ::pellwin::logic::LCloseDevice)
PELLWIN_WIRE_PLAIN(AVQueueClear, ::pellwin::controller::LAVQueueClear)
PELLWIN_WIRE_PLAIN(CreateSession, ::pellwin::model::MCreateSession)
PELLWIN_WIRE_PLAIN(DestroyedSession, ::pellwin::model::MDestroyedSession)
#undef PELLWIN_WIRE_PLAIN

}  // namespace pellwin::controller
