// The camera commands a caller sends on one connection, each waiting for
// the camera's answer. They fail with "conn is nil" without a client
// connection, "当前连接已经断开" once closed, "<Name>.QECall(), %s" when the
// call fails and "<Name>, Code: %d" when the camera refuses; the callers
// map those texts to their own result codes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "uauser/ravlink/ravlink.h"

namespace pellwin::uauser {

struct VideoInfo {
    int32_t Code = 0, Qos = 0, Fps = 0, Format = 0, Render = 0;
};
struct AudioInfo {
    int32_t Code = 0, Codec = 0, Rate = 0, Bit = 0, Track = 0, Render = 0, Fps = 0;
};
struct ScreenshotInfo {
    int32_t Format = 0;
    Bytes Body;
};
struct AlarmInfo {
    uint32_t Motion = 0;
    int32_t Sound = 0, Smoke = 0, Shadow = 0;
};
struct ThumInfo {
    uint64_t ThumFid = 0;
    Bytes ThumBody;
};
struct PtzInfo {
    int32_t FuncCode = 0, Para1 = 0, Para2 = 0;
};
struct TimeInfo {
    bool Dst = false;
    int64_t NowTime = 0;
    std::string TimeZone;
    int32_t Offset = 0;
};

// Live media. The third argument of VideoPlay is not sent; neither is
// VideoPlayAdv's speed.
Result<VideoInfo> VideoPlay(Ravlink& l, int32_t channel, int32_t qos, int32_t unused);
Result<VideoInfo> VideoPlayAdv(Ravlink& l, int32_t channel, int32_t qos, int32_t speed, int32_t format);
Status VideoPause(Ravlink& l, int32_t channel);
Status VideoQosSet(Ravlink& l, int32_t channel, int32_t qos, int32_t speed);
Result<AudioInfo> AudioPlay(Ravlink& l, int32_t channel);
Status AudioPause(Ravlink& l, int32_t channel);
Result<AudioInfo> TalkbackPlay(Ravlink& l, int32_t channel);
Status TalkbackPause(Ravlink& l, int32_t channel);
Result<ScreenshotInfo> Screenshot(Ravlink& l, int32_t channel);

// Alarms, recordings and the file catalogue.
Result<AlarmInfo> AlarmGet(Ravlink& l, int32_t channel);
Status AlarmSet(Ravlink& l, int32_t channel, const AlarmInfo& alarm);
Result<AudioInfo> HistoryPlay(Ravlink& l, int32_t channel, uint64_t fileId, int64_t startTime);
Status HistoryPause(Ravlink& l, int32_t channel, uint64_t fileId);
Result<ThumInfo> HistoryThumGet(Ravlink& l, int32_t channel, uint64_t thumFid);
Result<ThumInfo> FileThumList(Ravlink& l, uint64_t thumFid, int32_t mode);
Status FileStop(Ravlink& l, int32_t channel, uint64_t fileId);
Status FileEdit(Ravlink& l, const std::string& dirPath, const std::string& fileName, uint64_t fileId);
Status DirCreate(Ravlink& l, const std::string& path, const std::string& name);
Status DirDel(Ravlink& l, const std::string& path, const std::string& name);
Status DirEdit(Ravlink& l, const std::string& path, const std::string& oldName, const std::string& newName);
Result<uint32_t> EventRecordGet(Ravlink& l, int32_t channel);
Status EventRecordSet(Ravlink& l, int32_t channel, uint32_t duration);

// Settings, one value each.
Result<int32_t> FirmwareNotify(Ravlink& l, int32_t channel);
Result<int32_t> FlipGet(Ravlink& l, int32_t channel);
// "不正确的flip参数", with nothing sent, for a flip outside 0 to 4.
Status FlipSet(Ravlink& l, int32_t channel, int32_t flip);
Result<int32_t> IRCutGet(Ravlink& l, int32_t channel);
Status IRCutSet(Ravlink& l, int32_t channel, int32_t mode);
Result<int32_t> LedGet(Ravlink& l, int32_t channel);
Status LedSet(Ravlink& l, int32_t channel, int32_t mode);
Result<uint32_t> PowerFreqGet(Ravlink& l, int32_t channel);
Status PowerFreqSet(Ravlink& l, int32_t channel, uint32_t value);
Result<int32_t> SecretGet(Ravlink& l, int32_t channel);
Status SecretSet(Ravlink& l, int32_t channel, int32_t value);
Result<uint32_t> VolumeGet(Ravlink& l, int32_t channel);
Status VolumeSet(Ravlink& l, int32_t channel, uint32_t volume);
// The answer's code.
Result<int32_t> StorageFormat(Ravlink& l, int32_t channel);

// PTZ, presets, the device itself, its clock and Wi-Fi.
// The preset number the camera reports.
Result<int32_t> PspAdd(Ravlink& l, int32_t channel, int32_t pspId, const std::string& name, bool isDef);
Status PspCall(Ravlink& l, int32_t channel, int32_t pspId);
Status PspDel(Ravlink& l, int32_t channel, int32_t pspId);
Status PtzCtrl(Ravlink& l, int32_t channel, const PtzInfo& ptz);
Status Reboot(Ravlink& l, int32_t channel);
Status Reset(Ravlink& l, int32_t channel);
Result<TimeInfo> TimeGet(Ravlink& l, int32_t channel);
Status TimeSet(Ravlink& l, int32_t channel, bool dst, int64_t nowTime, const std::string& timeZone, int32_t offset);
// The country code goes empty.
Status WifiSet(Ravlink& l, int32_t channel, const std::string& ssid, const std::string& pwd);

// The on-screen display as the camera's own messages in plain JSON (zero
// values and absent records left out).
Result<std::string> OsdGet(Ravlink& l, int32_t channel);
Status OsdSet(Ravlink& l, const std::string& reqJSON);

}  // namespace pellwin::uauser
