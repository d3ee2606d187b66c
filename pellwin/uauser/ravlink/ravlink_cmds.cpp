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

// A read of one value of a channel.
template <typename Req, typename Resp, typename V>
Result<V> readValue(Ravlink& l, const ravcall::Command<Req, Resp>& cmd, int32_t channel, V (Resp::*get)() const) {
    return read(l, cmd, onChannel<Req>(channel), [get](const Resp& r) { return (r.*get)(); });
}

// A write of one value to a channel.
template <typename Req, typename Resp, typename V>
Status writeValue(Ravlink& l, const ravcall::Command<Req, Resp>& cmd, int32_t channel, void (Req::*set)(V), V v) {
    auto req = onChannel<Req>(channel);
    (req.*set)(v);
    return sent(l, cmd, req);
}

// The directory commands: a path and a name.
template <typename Req, typename Resp>
Status dirCall(Ravlink& l, const ravcall::Command<Req, Resp>& cmd, const std::string& path, const std::string& name) {
    Req req;
    req.set_dir_path(path);
    req.set_dir_name(name);
    return sent(l, cmd, req);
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
    return writeValue(l, RAVLINK_COMMAND(HistoryPause, kWrite), channel, &HistoryPause::Req::set_file_id, fileId);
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
    return writeValue(l, RAVLINK_COMMAND(FileStop, kWrite), channel, &FileStop::Req::set_file_id, fileId);
}

Status FileEdit(Ravlink& l, const std::string& dirPath, const std::string& fileName, uint64_t fileId) {
    FileEdit::Req req;
    req.set_dir_path(dirPath);
    req.set_file_name(fileName);
    req.set_file_id(fileId);
    return sent(l, RAVLINK_COMMAND(FileEdit, kWrite), req);
}

Status DirCreate(Ravlink& l, const std::string& path, const std::string& name) {
    return dirCall(l, RAVLINK_COMMAND(DirCreate, kWrite), path, name);
}

Status DirDel(Ravlink& l, const std::string& path, const std::string& name) {
    return dirCall(l, RAVLINK_COMMAND(DirDel, kWrite), path, name);
}

Status DirEdit(Ravlink& l, const std::string& path, const std::string& oldName, const std::string& newName) {
    DirEdit::Req req;
    req.set_dir_path(path);
    req.set_old_dir_name(oldName);
    req.set_new_dir_name(newName);
    return sent(l, RAVLINK_COMMAND(DirEdit, kWrite), req);
}

Result<uint32_t> EventRecordGet(Ravlink& l, int32_t channel) {
    return readValue(l, RAVLINK_COMMAND(EventRecordGet, kRead), channel, &EventRecordGet::Resp::duration);
}

Status EventRecordSet(Ravlink& l, int32_t channel, uint32_t duration) {
    return writeValue(l, RAVLINK_COMMAND(EventRecordSet, kWrite), channel, &EventRecordSet::Req::set_duration, duration);
}

Result<int32_t> FirmwareNotify(Ravlink& l, int32_t channel) {
    return readValue(l, RAVLINK_COMMAND(FirmwareNotify, kRead), channel, &FirmwareNotify::Resp::rate);
}

Result<int32_t> FlipGet(Ravlink& l, int32_t channel) {
    return readValue(l, RAVLINK_COMMAND(FlipGet, kRead), channel, &FlipGet::Resp::flip);
}

Status FlipSet(Ravlink& l, int32_t channel, int32_t flip) {
    if (Status st = l.Usable(); !st) return ravcall::Failed(l, FlipSet::kCmdName, st.error());
    // Compared unsigned, so a negative value is out of range too.
    if (static_cast<uint32_t>(flip) > 4) return ravcall::Failed(l, FlipSet::kCmdName, Error("不正确的flip参数"));
    return writeValue(l, RAVLINK_COMMAND(FlipSet, kWrite), channel, &FlipSet::Req::set_flip, flip);
}

Result<int32_t> IRCutGet(Ravlink& l, int32_t channel) {
    return readValue(l, RAVLINK_COMMAND(IRCutGet, kRead), channel, &IRCutGet::Resp::mode);
}

Status IRCutSet(Ravlink& l, int32_t channel, int32_t mode) {
    return writeValue(l, RAVLINK_COMMAND(IRCutSet, kWrite), channel, &IRCutSet::Req::set_mode, mode);
}

Result<int32_t> LedGet(Ravlink& l, int32_t channel) {
    return readValue(l, RAVLINK_COMMAND(LedGet, kRead), channel, &LedGet::Resp::mode);
}

Status LedSet(Ravlink& l, int32_t channel, int32_t mode) {
    return writeValue(l, RAVLINK_COMMAND(LedSet, kWrite), channel, &LedSet::Req::set_mode, mode);
}

Result<uint32_t> PowerFreqGet(Ravlink& l, int32_t channel) {
    return readValue(l, RAVLINK_COMMAND(PowerFreqGet, kRead), channel, &PowerFreqGet::Resp::power_freq);
}

Status PowerFreqSet(Ravlink& l, int32_t channel, uint32_t value) {
    return writeValue(l, RAVLINK_COMMAND(PowerFreqSet, kWrite), channel, &PowerFreqSet::Req::set_power_freq, value);
}

Result<int32_t> SecretGet(Ravlink& l, int32_t channel) {
    return readValue(l, RAVLINK_COMMAND(SecretGet, kRead), channel, &SecretGet::Resp::secret);
}

Status SecretSet(Ravlink& l, int32_t channel, int32_t value) {
    return writeValue(l, RAVLINK_COMMAND(SecretSet, kWrite), channel, &SecretSet::Req::set_secret, value);
}

Result<uint32_t> VolumeGet(Ravlink& l, int32_t channel) {
    return readValue(l, RAVLINK_COMMAND(VolumeGet, kRead), channel, &VolumeGet::Resp::volume);
}

Status VolumeSet(Ravlink& l, int32_t channel, uint32_t volume) {
    return writeValue(l, RAVLINK_COMMAND(VolumeSet, kWrite), channel, &VolumeSet::Req::set_volume, volume);
}

Result<int32_t> StorageFormat(Ravlink& l, int32_t channel) {
    return readValue(l, RAVLINK_COMMAND(StorageFormat, kRead), channel, &StorageFormat::Resp::code);
}

Result<int32_t> PspAdd(Ravlink& l, int32_t channel, int32_t pspId, const std::string& name, bool isDef) {
    auto req = onChannel<PspAdd::Req>(channel);
    req.set_psp_id(pspId);
    req.set_psp_name(name);
    req.set_is_def(isDef);
    return read(l, RAVLINK_COMMAND(PspAdd, kRead), req, [](const PspAdd::Resp& r) { return r.psp_id(); });
}

Status PspCall(Ravlink& l, int32_t channel, int32_t pspId) {
    return writeValue(l, RAVLINK_COMMAND(PspCall, kWrite), channel, &PspCall::Req::set_psp_id, pspId);
}

Status PspDel(Ravlink& l, int32_t channel, int32_t pspId) {
    return writeValue(l, RAVLINK_COMMAND(PspDel, kWrite), channel, &PspDel::Req::set_psp_id, pspId);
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
