#include "core_common/typehelper.h"

#include <QtGlobal>

void TypeHelper::transform(const int& state, WyvChannelStatus& status) {
    switch (state) {
    case 1: status = ConnectSucceed; break;
    case 2: status = NoChannelService; break;
    case 3: status = ExceedConnLimit; break;
    case 4: status = AuthFail; break;
    case 5: status = ConnectTimeout; break;
    case 6: status = ClientDisconnect; break;
    case 7: status = MasterDisconnect; break;
    case 8: status = AbnormalDisconnect; break;
    case 9: status = NoMemory; break;
    case 10: status = DeviceUpgrading; break;
    default:
        qWarning("status = %d", state);
        status = UnknownStatus;
        break;
    }
}

void TypeHelper::transformV2(const mirv_ret_code_e& code, WyvChannelStatus& status) {
    // Read as a plain integer: the library also hands on codes outside its
    // enumeration.
    const int value = static_cast<int>(code);
    switch (value) {
    case 100: status = ConnectSucceed; break;
    case 106: status = NoChannelService; break;
    case 112: status = LibraryStatus13; break;
    case 113: status = LibraryStatus12; break;
    case 114: status = ConnectTimeout; break;
    case 115: status = ExceedConnLimit; break;
    case 116: status = ClientDisconnect; break;
    case 117: status = MasterDisconnect; break;
    case 118: status = AbnormalDisconnect; break;
    case 119: status = LibraryStatus4; break;
    case 120: status = AuthFail; break;
    case 121: status = NoMemory; break;
    case 133: status = DeviceUpgrading; break;
    default:
        qWarning("status = %d", value);
        status = UnknownStatus;
        break;
    }
}

// Both libraries number the commands they share like WyvPtzCommand.
void TypeHelper::toTolvanPtzCommand(WyvPtzCommand command, uint32_t& code) {
    if (command >= 0 && command <= 19) code = static_cast<uint32_t>(command);
}

void TypeHelper::toDrevikPtzCommand(WyvPtzCommand command, uint32_t& code) {
    if (command >= 0 && command <= 15) code = static_cast<uint32_t>(command);
}

void TypeHelper::toVideoFrame(const tolv_video_frame_s& in, WyvVideoFrame& out) {
    out.data = in.data;
    out.length = in.len;
    out.codec = static_cast<int32_t>(in.codec);
    out.width = static_cast<int32_t>(in.width);
    out.height = static_cast<int32_t>(in.height);
    out.extra1 = static_cast<int32_t>(in.param1);
    out.extra2 = static_cast<int32_t>(in.param2);
    out.frameType = static_cast<int32_t>(in.frame_type);
    out.timestamp = static_cast<int64_t>(in.timestamp);
}

void TypeHelper::toAudioFrame(const tolv_audio_frame_s& in, WyvAudioFrame& out) {
    out.data = in.data;
    out.length = in.len;
    out.codec = static_cast<int32_t>(in.codec);
    out.sampleRate = static_cast<int32_t>(in.sample_rate);
    out.sampleWidth = static_cast<int32_t>(in.sample_width);
    out.channels = 1;  // Tolvan cameras send mono audio
    out.timestamp = static_cast<int64_t>(in.timestamp);
}

// Codec numbers above 5 and width codes above 2 have no meaning of their own
// here; they go through unchanged like the known ones.
void TypeHelper::toVideoFrame(const mirv_frame_s& in, WyvVideoFrame& out) {
    out.data = in.data;
    out.length = in.data_len;
    out.codec = in.codec;
    out.width = in.video.width;
    out.height = in.video.height;
    out.extra1 = in.video.pic_d;
    out.extra2 = in.video.pic_c;
    out.frameType = static_cast<int32_t>(in.frame_type);
    out.timestamp = static_cast<int64_t>(in.timestamp);
}

void TypeHelper::toAudioFrame(const mirv_frame_s& in, WyvAudioFrame& out) {
    out.data = in.data;
    out.length = in.data_len;
    out.codec = in.codec;
    out.sampleRate = static_cast<int32_t>(in.audio.sample_rate);
    out.sampleWidth = static_cast<int32_t>(in.audio.sample_width);
    out.channels = in.audio.channel_count;
    out.timestamp = static_cast<int64_t>(in.timestamp);
}
