#include "uauser/ravlink/ravlink_cmds.h"

#include "AlarmGet.qerpc.h"
#include "AlarmSet.qerpc.h"
#include "AudioPause.qerpc.h"
#include "AudioPlay.qerpc.h"
#include "DirCreate.qerpc.h"
#include "DirDel.qerpc.h"
#include "DirEdit.qerpc.h"
#include "EventRecordGet.qerpc.h"
#include "EventRecordSet.qerpc.h"
#include "FileEdit.qerpc.h"
#include "FileStop.qerpc.h"
#include "FileThumList.qerpc.h"
#include "FirmwareNotify.qerpc.h"
#include "FlipGet.qerpc.h"
#include "FlipSet.qerpc.h"
#include "HistoryPause.qerpc.h"
#include "HistoryPlay.qerpc.h"
#include "HistoryThumGet.qerpc.h"
#include "IRCutGet.qerpc.h"
#include "IRCutSet.qerpc.h"
#include "LedGet.qerpc.h"
#include "LedSet.qerpc.h"
#include "OsdGet.qerpc.h"
#include "OsdSet.qerpc.h"
#include "PowerFreqGet.qerpc.h"
#include "PowerFreqSet.qerpc.h"
#include "PspAdd.qerpc.h"
#include "PspCall.qerpc.h"
#include "PspDel.qerpc.h"
#include "PtzCtrl.qerpc.h"
#include "Reboot.qerpc.h"
#include "Reset.qerpc.h"
#include "Screenshot.qerpc.h"
#include "SecretGet.qerpc.h"
#include "SecretSet.qerpc.h"
#include "StorageFormat.qerpc.h"
#include "TalkbackPause.qerpc.h"
#include "TalkbackPlay.qerpc.h"
#include "TimeGet.qerpc.h"
#include "TimeSet.qerpc.h"
#include "VideoPause.qerpc.h"
#include "VideoPlay.qerpc.h"
#include "VideoQosSet.qerpc.h"
#include "VolumeGet.qerpc.h"
#include "VolumeSet.qerpc.h"
#include "WifiSet.qerpc.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "uauser/ravlink/ravlink_call.h"

namespace pellwin::uauser {

using ravcall::Call;
constexpr bool kRead = true;
constexpr bool kWrite = false;

namespace {

// A command whose only request value is the channel.
template <typename Req>
Req onChannel(int32_t channel) {
    Req req;
    req.set_channel(channel);
    return req;
}

// A write that answers nothing the caller reads.
template <typename Req, typename Resp>
Status sent(Ravlink& l, const ravcall::Command<Req, Resp>& cmd, const Req& req) {
    auto r = Call(l, cmd, req);
    if (!r.ok()) return r.error();
    return Ok();
}

template <typename Resp>
VideoInfo videoInfo(const Resp& r) {
    return VideoInfo{r.code(), r.qos(), r.fps(), r.format(), r.render()};
}

template <typename Resp>
AudioInfo audioInfo(const Resp& r) {
    AudioInfo a;
    a.Code = r.code();
    a.Codec = r.codec();
    a.Rate = r.rate();
    a.Bit = r.bit();
    a.Track = r.track();
    return a;
}

template <typename Resp>
ThumInfo thumInfo(const Resp& r) {
    return ThumInfo{r.thum_fid(), Bytes(r.thum_body().begin(), r.thum_body().end())};
}

// Reads whose answer maps to one value.
template <typename Req, typename Resp, typename Map>
auto read(Ravlink& l, const ravcall::Command<Req, Resp>& cmd, const Req& req, Map map)
    -> Result<decltype(map(std::declval<const Resp&>()))> {
    auto r = Call(l, cmd, req);
    if (!r.ok()) return r.error();
    return map(*r.value());
}

}  // namespace

Result<VideoInfo> VideoPlay(Ravlink& l, int32_t channel, int32_t qos, int32_t) {
    auto req = onChannel<VideoPlay::Req>(channel);
    req.set_qos(qos);
    return read(l, RAVLINK_COMMAND(VideoPlay, kRead), req, videoInfo<VideoPlay::Resp>);
}

Result<VideoInfo> VideoPlayAdv(Ravlink& l, int32_t channel, int32_t qos, int32_t, int32_t format) {
    auto req = onChannel<VideoPlay::Req>(channel);
    req.set_qos(qos);
    req.set_format(format);
    return read(l, RAVLINK_COMMAND(VideoPlay, kRead), req, videoInfo<VideoPlay::Resp>);
}

Status VideoPause(Ravlink& l, int32_t channel) {
    return sent(l, RAVLINK_COMMAND(VideoPause, kWrite), onChannel<VideoPause::Req>(channel));
}

Status VideoQosSet(Ravlink& l, int32_t channel, int32_t qos, int32_t speed) {
    auto req = onChannel<VideoQosSet::Req>(channel);
    req.set_qos(qos);
    req.set_speed(speed);
    return sent(l, RAVLINK_COMMAND(VideoQosSet, kWrite), req);
}

Result<AudioInfo> AudioPlay(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(AudioPlay, kRead), onChannel<AudioPlay::Req>(channel), audioInfo<AudioPlay::Resp>);
}

Status AudioPause(Ravlink& l, int32_t channel) {
    return sent(l, RAVLINK_COMMAND(AudioPause, kWrite), onChannel<AudioPause::Req>(channel));
}

Result<AudioInfo> TalkbackPlay(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(TalkbackPlay, kRead), onChannel<TalkbackPlay::Req>(channel),
                audioInfo<TalkbackPlay::Resp>);
}

Status TalkbackPause(Ravlink& l, int32_t channel) {
    return sent(l, RAVLINK_COMMAND(TalkbackPause, kWrite), onChannel<TalkbackPause::Req>(channel));
}

Result<ScreenshotInfo> Screenshot(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(Screenshot, kRead), onChannel<Screenshot::Req>(channel),
                [](const Screenshot::Resp& r) {
                    return ScreenshotInfo{r.format(), Bytes(r.body().begin(), r.body().end())};
                });
}

Result<AlarmInfo> AlarmGet(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(AlarmGet, kRead), onChannel<AlarmGet::Req>(channel), [](const AlarmGet::Resp& r) {
        return AlarmInfo{r.motion(), r.sound(), r.smoke(), r.shadow()};
    });
}

Status AlarmSet(Ravlink& l, int32_t channel, const AlarmInfo& alarm) {
    auto req = onChannel<AlarmSet::Req>(channel);
    req.set_motion(alarm.Motion);
    req.set_sound(alarm.Sound);
    req.set_smoke(alarm.Smoke);
    req.set_shadow(alarm.Shadow);
    return sent(l, RAVLINK_COMMAND(AlarmSet, kWrite), req);
}

Result<AudioInfo> HistoryPlay(Ravlink& l, int32_t channel, uint64_t fileId, int64_t startTime) {
    auto req = onChannel<HistoryPlay::Req>(channel);
    req.set_file_id(fileId);
    req.set_start_time(startTime);
    return read(l, RAVLINK_COMMAND(HistoryPlay, kRead), req, [](const HistoryPlay::Resp& r) {
        auto a = audioInfo(r);
        a.Render = r.render();
        a.Fps = r.fps();
        return a;
    });
}

Status HistoryPause(Ravlink& l, int32_t channel, uint64_t fileId) {
    auto req = onChannel<HistoryPause::Req>(channel);
    req.set_file_id(fileId);
    return sent(l, RAVLINK_COMMAND(HistoryPause, kWrite), req);
}

Result<ThumInfo> HistoryThumGet(Ravlink& l, int32_t channel, uint64_t thumFid) {
    auto req = onChannel<HistoryThumGet::Req>(channel);
    req.set_thum_fid(thumFid);
    return read(l, RAVLINK_COMMAND(HistoryThumGet, kRead), req, thumInfo<HistoryThumGet::Resp>);
}

Result<ThumInfo> FileThumList(Ravlink& l, uint64_t thumFid, int32_t mode) {
    FileThumList::Req req;
    req.set_thum_fid(thumFid);
    req.set_thum_mode(mode);
    return read(l, RAVLINK_COMMAND(FileThumList, kRead), req, thumInfo<FileThumList::Resp>);
}

Status FileStop(Ravlink& l, int32_t channel, uint64_t fileId) {
    auto req = onChannel<FileStop::Req>(channel);
    req.set_file_id(fileId);
    return sent(l, RAVLINK_COMMAND(FileStop, kWrite), req);
}

Status FileEdit(Ravlink& l, const std::string& dirPath, const std::string& fileName, uint64_t fileId) {
    FileEdit::Req req;
    req.set_dir_path(dirPath);
    req.set_file_name(fileName);
    req.set_file_id(fileId);
    return sent(l, RAVLINK_COMMAND(FileEdit, kWrite), req);
}

Status DirCreate(Ravlink& l, const std::string& path, const std::string& name) {
    DirCreate::Req req;
    req.set_dir_path(path);
    req.set_dir_name(name);
    return sent(l, RAVLINK_COMMAND(DirCreate, kWrite), req);
}

Status DirDel(Ravlink& l, const std::string& path, const std::string& name) {
    DirDel::Req req;
    req.set_dir_path(path);
    req.set_dir_name(name);
    return sent(l, RAVLINK_COMMAND(DirDel, kWrite), req);
}

Status DirEdit(Ravlink& l, const std::string& path, const std::string& oldName, const std::string& newName) {
    DirEdit::Req req;
    req.set_dir_path(path);
    req.set_old_dir_name(oldName);
    req.set_new_dir_name(newName);
    return sent(l, RAVLINK_COMMAND(DirEdit, kWrite), req);
}

Result<uint32_t> EventRecordGet(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(EventRecordGet, kRead), onChannel<EventRecordGet::Req>(channel),
                [](const EventRecordGet::Resp& r) { return r.duration(); });
}

Status EventRecordSet(Ravlink& l, int32_t channel, uint32_t duration) {
    auto req = onChannel<EventRecordSet::Req>(channel);
    req.set_duration(duration);
    return sent(l, RAVLINK_COMMAND(EventRecordSet, kWrite), req);
}

Result<int32_t> FirmwareNotify(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(FirmwareNotify, kRead), onChannel<FirmwareNotify::Req>(channel),
                [](const FirmwareNotify::Resp& r) { return r.rate(); });
}

Result<int32_t> FlipGet(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(FlipGet, kRead), onChannel<FlipGet::Req>(channel),
                [](const FlipGet::Resp& r) { return r.flip(); });
}

Status FlipSet(Ravlink& l, int32_t channel, int32_t flip) {
    if (Status st = l.Usable(); !st) return ravcall::Failed(l, FlipSet::kCmdName, st.error());
    // Compared unsigned, so a negative value is out of range too.
    if (static_cast<uint32_t>(flip) > 4) return ravcall::Failed(l, FlipSet::kCmdName, Error("不正确的flip参数"));
    auto req = onChannel<FlipSet::Req>(channel);
    req.set_flip(flip);
    return sent(l, RAVLINK_COMMAND(FlipSet, kWrite), req);
}

Result<int32_t> IRCutGet(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(IRCutGet, kRead), onChannel<IRCutGet::Req>(channel),
                [](const IRCutGet::Resp& r) { return r.mode(); });
}

Status IRCutSet(Ravlink& l, int32_t channel, int32_t mode) {
    auto req = onChannel<IRCutSet::Req>(channel);
    req.set_mode(mode);
    return sent(l, RAVLINK_COMMAND(IRCutSet, kWrite), req);
}

Result<int32_t> LedGet(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(LedGet, kRead), onChannel<LedGet::Req>(channel),
                [](const LedGet::Resp& r) { return r.mode(); });
}

Status LedSet(Ravlink& l, int32_t channel, int32_t mode) {
    auto req = onChannel<LedSet::Req>(channel);
    req.set_mode(mode);
    return sent(l, RAVLINK_COMMAND(LedSet, kWrite), req);
}

Result<uint32_t> PowerFreqGet(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(PowerFreqGet, kRead), onChannel<PowerFreqGet::Req>(channel),
                [](const PowerFreqGet::Resp& r) { return r.power_freq(); });
}

Status PowerFreqSet(Ravlink& l, int32_t channel, uint32_t value) {
    auto req = onChannel<PowerFreqSet::Req>(channel);
    req.set_power_freq(value);
    return sent(l, RAVLINK_COMMAND(PowerFreqSet, kWrite), req);
}

Result<int32_t> SecretGet(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(SecretGet, kRead), onChannel<SecretGet::Req>(channel),
                [](const SecretGet::Resp& r) { return r.secret(); });
}

Status SecretSet(Ravlink& l, int32_t channel, int32_t value) {
    auto req = onChannel<SecretSet::Req>(channel);
    req.set_secret(value);
    return sent(l, RAVLINK_COMMAND(SecretSet, kWrite), req);
}

Result<uint32_t> VolumeGet(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(VolumeGet, kRead), onChannel<VolumeGet::Req>(channel),
                [](const VolumeGet::Resp& r) { return r.volume(); });
}

Status VolumeSet(Ravlink& l, int32_t channel, uint32_t volume) {
    auto req = onChannel<VolumeSet::Req>(channel);
    req.set_volume(volume);
    return sent(l, RAVLINK_COMMAND(VolumeSet, kWrite), req);
}

Result<int32_t> StorageFormat(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(StorageFormat, kRead), onChannel<StorageFormat::Req>(channel),
                [](const StorageFormat::Resp& r) { return r.code(); });
}

Result<int32_t> PspAdd(Ravlink& l, int32_t channel, int32_t pspId, const std::string& name, bool isDef) {
    auto req = onChannel<PspAdd::Req>(channel);
    req.set_psp_id(pspId);
    req.set_psp_name(name);
    req.set_is_def(isDef);
    return read(l, RAVLINK_COMMAND(PspAdd, kRead), req, [](const PspAdd::Resp& r) { return r.psp_id(); });
}

Status PspCall(Ravlink& l, int32_t channel, int32_t pspId) {
    auto req = onChannel<PspCall::Req>(channel);
    req.set_psp_id(pspId);
    return sent(l, RAVLINK_COMMAND(PspCall, kWrite), req);
}

Status PspDel(Ravlink& l, int32_t channel, int32_t pspId) {
    auto req = onChannel<PspDel::Req>(channel);
    req.set_psp_id(pspId);
    return sent(l, RAVLINK_COMMAND(PspDel, kWrite), req);
}

Status PtzCtrl(Ravlink& l, int32_t channel, const PtzInfo& ptz) {
    auto req = onChannel<PtzCtrl::Req>(channel);
    req.set_func_code(ptz.FuncCode);
    req.set_para1(ptz.Para1);
    req.set_para2(ptz.Para2);
    return sent(l, RAVLINK_COMMAND(PtzCtrl, kWrite), req);
}

Status Reboot(Ravlink& l, int32_t channel) {
    return sent(l, RAVLINK_COMMAND(Reboot, kWrite), onChannel<Reboot::Req>(channel));
}

Status Reset(Ravlink& l, int32_t channel) {
    return sent(l, RAVLINK_COMMAND(Reset, kWrite), onChannel<Reset::Req>(channel));
}

Result<TimeInfo> TimeGet(Ravlink& l, int32_t channel) {
    return read(l, RAVLINK_COMMAND(TimeGet, kRead), onChannel<TimeGet::Req>(channel), [](const TimeGet::Resp& r) {
        return TimeInfo{r.dst() != 0, r.now_time(), r.time_zone(), r.offset()};
    });
}

Status TimeSet(Ravlink& l, int32_t channel, bool dst, int64_t nowTime, const std::string& timeZone, int32_t offset) {
    auto req = onChannel<TimeSet::Req>(channel);
    req.set_dst(dst ? 1 : 0);
    req.set_now_time(nowTime);
    req.set_time_zone(timeZone);
    req.set_offset(offset);
    return sent(l, RAVLINK_COMMAND(TimeSet, kWrite), req);
}

Status WifiSet(Ravlink& l, int32_t channel, const std::string& ssid, const std::string& pwd) {
    auto req = onChannel<WifiSet::Req>(channel);
    req.set_ssid(ssid);
    req.set_pwd(pwd);
    req.set_country_code("");
    return sent(l, RAVLINK_COMMAND(WifiSet, kWrite), req);
}

Result<std::string> OsdGet(Ravlink& l, int32_t channel) {
    auto r = Call(l, RAVLINK_COMMAND(OsdGet, kRead), onChannel<OsdGet::Req>(channel));
    if (!r.ok()) return r.error();
    auto json = pbjson::ToJson(*r.value());
    if (!json.ok()) return ravcall::Failed(l, OsdGet::kCmdName, Error::Format("json.Marshal(resp), %s", json.error()));
    return json.value();
}

Status OsdSet(Ravlink& l, const std::string& reqJSON) {
    if (Status st = l.Usable(); !st) return ravcall::Failed(l, OsdSet::kCmdName, st.error());
    OsdSet::Req req;
    if (!pbjson::FromJson(reqJSON, req).ok())
        return ravcall::Failed(l, OsdSet::kCmdName,
                               Error::Format("reqJSON: %s, 不是 OsdSet.Req 序列化后的值", reqJSON));
    return sent(l, RAVLINK_COMMAND(OsdSet, kWrite), req);
}

}  // namespace pellwin::uauser
