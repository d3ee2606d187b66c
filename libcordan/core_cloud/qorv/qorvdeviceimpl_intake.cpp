// Frames and stream descriptions the agent pushes for a cloud camera, as
// the session dispatch hands them over: decoded, given their stream's codec
// parameters and queued into the live or playback queue. Runs on the
// dispatch's thread; bad records are dropped with a line and lose nothing
// else.
#include <QJsonDocument>
#include <QJsonObject>

#include <type_traits>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvreply.h"
#include "core_common/wyvmessageparse.h"

namespace {

const char* const kTag = QorvDeviceImpl::kLogTag;

// Larger than any camera frame; a bigger payload is a broken record.
constexpr int kMaxPayloadBytes = 16 << 20;

// "av_format" as the agent numbers it: 1-20 video, above 20 audio.
enum class FormatKind { Video, Audio, Picture, Unusable };

FormatKind formatKind(int format) {
    if (format == 3 || format == 4) return FormatKind::Picture;
    if (format >= 1 && format <= 20) return FormatKind::Video;
    if (format == 101) return FormatKind::Unusable;  // AAC: no frame codec for it
    if (format > 20) return FormatKind::Audio;
    return FormatKind::Unusable;
}

// One A/V record, read and decoded.
struct AvRecordIn {
    bool keyFrame = false;
    int format = 0;
    int channel = -1;
    qint64 timestamp = 0;
    QByteArray payload;
};

// False, with the reason, for a record that carries no usable frame.
bool readRecord(const QVariantMap& record, AvRecordIn& in, QString& why) {
    in.keyFrame = QorvReply::toInt(record.value(QStringLiteral("av_iframe")), 0) != 0;
    in.format = QorvReply::toInt(record.value(QStringLiteral("av_format")), 0);
    in.channel = QorvReply::toInt(record.value(QStringLiteral("av_channel")), -1);
    in.timestamp = QorvReply::toInt64(record.value(QStringLiteral("timestamp")), 0);
    const QByteArray text = record.value(QStringLiteral("payload")).toString().toLatin1();
    if (text.size() / 4 * 3 > kMaxPayloadBytes) {
        why = QStringLiteral("payload too large");
        return false;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        why = QStringLiteral("payload not Base64");
        return false;
    }
    // A 0-length packet means "end of recording" to the readers.
    if (decoded.decoded.isEmpty()) {
        why = QStringLiteral("empty payload");
        return false;
    }
    in.payload = decoded.decoded;
    return true;
}

int videoFrameCodec(int codec) {
    if (codec == WyvCodecH264) return 0;
    if (codec == WyvCodecH265) return 1;
    return -1;
}

int audioFrameCodec(int codec) {
    if (codec == WyvCodecG711A) return 3;
    if (codec == WyvCodecG711U) return 4;
    if (codec == WyvCodecPCM) return 5;
    return -1;
}

int32_t widthCode(int bitWidth) {
    if (bitWidth == 8) return 0;
    if (bitWidth == 32) return 2;
    return 1;
}

WyvVideoFrame videoFrame(const AvRecordIn& in, int codec, const WyvVideoEncPara& video) {
    WyvVideoFrame f;
    f.data = reinterpret_cast<const uint8_t*>(in.payload.constData());
    f.length = static_cast<uint32_t>(in.payload.size());
    f.codec = codec;
    f.width = video.width;
    f.height = video.height;
    f.extra1 = video.framerateNum;
    f.extra2 = video.reserved;
    f.frameType = in.keyFrame ? 0 : 1;
    f.timestamp = in.timestamp;
    return f;
}

WyvAudioFrame audioFrame(const AvRecordIn& in, int codec, const WyvAudioEncPara& audio) {
    WyvAudioFrame f;
    f.data = reinterpret_cast<const uint8_t*>(in.payload.constData());
    f.length = static_cast<uint32_t>(in.payload.size());
    f.codec = codec;
    f.sampleRate = audio.sampleRate;
    f.sampleWidth = widthCode(audio.bitWidth);
    f.channels = audio.channelCount;
    f.timestamp = in.timestamp;
    return f;
}

}  // namespace

bool QorvDeviceImpl::noteUnusableCodec(std::atomic<bool>& flag, const QString& kind, int channel, int codec) {
    if (!flag.exchange(true))
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> %2 frames of ch %3 dropped: no usable codec (%4)")
                                    .arg(getDebugTitle(), kind)
                                    .arg(channel)
                                    .arg(codec);
    return false;
}

template <class Describe, class OnVideo, class OnAudio>
void QorvDeviceImpl::takeFrame(const QVariantMap& record, bool live, Describe describe, OnVideo onVideo,
                               OnAudio onAudio) {
    const QLatin1String path(live ? "live" : "playback");
    AvRecordIn in;
    QString why;
    if (!readRecord(record, in, why)) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> %2 frame dropped: %3").arg(getDebugTitle(), path, why);
        return;
    }
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    if (in.channel < 0 || !describe(in.channel, video, audio)) {
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> invalid ch %2").arg(getDebugTitle()).arg(in.channel);
        return;
    }
    std::atomic<bool>& videoLogged = live ? liveVideoCodecLogged_ : vodVideoCodecLogged_;
    std::atomic<bool>& audioLogged = live ? liveAudioCodecLogged_ : vodAudioCodecLogged_;
    switch (formatKind(in.format)) {
    case FormatKind::Video: {
        const int codec = videoFrameCodec(video.codec);
        if (codec < 0) {
            noteUnusableCodec(videoLogged, QString(path) + QStringLiteral(" video"), in.channel, video.codec);
            return;
        }
        videoLogged = false;
        WyvVideoFrame frame = videoFrame(in, codec, video);
        onVideo(in.channel, frame);
        return;
    }
    case FormatKind::Audio: {
        const int codec = audioFrameCodec(audio.codec);
        if (codec < 0) {
            noteUnusableCodec(audioLogged, QString(path) + QStringLiteral(" audio"), in.channel, audio.codec);
            return;
        }
        audioLogged = false;
        WyvAudioFrame frame = audioFrame(in, codec, audio);
        onAudio(in.channel, frame);
        return;
    }
    case FormatKind::Picture:
    case FormatKind::Unusable:
        CORDAN_DEBUG(kTag) << QStringLiteral("%1 --> %2 av_format %3 dropped").arg(getDebugTitle(), path).arg(in.format);
        return;
    }
}

void QorvDeviceImpl::handleLiveData(const QVariantMap& record) {
    takeFrame(
        record, true,
        [this](int channel, WyvVideoEncPara& video, WyvAudioEncPara& audio) {
            return getLiveCodecInfo(channel, 0, video, audio) == Success;
        },
        [this](int channel, WyvVideoFrame& frame) { onLiveVideoData(nullptr, channel, 0, &frame); },
        [this](int channel, WyvAudioFrame& frame) { onLiveAudioData(nullptr, channel, 0, &frame); });
}

void QorvDeviceImpl::handleVodData(const QVariantMap& record) {
    takeFrame(
        record, false,
        // The channel's playback description, copied under the playback mutex.
        [this](int channel, WyvVideoEncPara& video, WyvAudioEncPara& audio) {
            unsigned fileId = 0;
            return vodGetCodecInfo(static_cast<unsigned>(channel), video, audio, fileId) == Success;
        },
        [this](int channel, WyvVideoFrame& frame) { handleVodVideoData(static_cast<unsigned>(channel), &frame); },
        [this](int channel, WyvAudioFrame& frame) { handleVodAudioData(static_cast<unsigned>(channel), &frame); });
}

template <class Frame>
void QorvDeviceImpl::queueVodFrame(unsigned channel, Frame* frame, const char* kind) {
    const QString title = getDebugTitle();
    const QLatin1String name(kind);
    if (channel >= static_cast<unsigned>(getChannelCount())) {
        CORDAN_ERROR(kTag) << QStringLiteral("vod %1 data invalid channel %2").arg(name).arg(channel);
        return;
    }
    if (!getVodStreamEnabled(channel)) {
        CORDAN_DEBUG(kTag) << QStringLiteral("invalid vod %1 data:[%2:%3]").arg(name, title).arg(channel);
        return;
    }
    AVPacketQueue* queue = getVodAVQueue(channel);
    if (!queue) {
        CORDAN_ERROR(kTag) << QStringLiteral("%1:%2 --> vod av queue is null when %3 come in")
                                  .arg(title)
                                  .arg(channel)
                                  .arg(name);
        return;
    }
    int rc = -1;
    if constexpr (std::is_same_v<Frame, WyvVideoFrame>) rc = handleReceivedVideoData(queue, frame);
    else rc = handleReceivedAudioData(queue, frame);
    if (rc != 0) CORDAN_WARNING(kTag) << QStringLiteral("%1:%2 --> handle recv vod %3 err").arg(title).arg(channel).arg(name);
}

void QorvDeviceImpl::handleVodVideoData(unsigned channel, WyvVideoFrame* frame) {
    queueVodFrame(channel, frame, "video");
}

void QorvDeviceImpl::handleVodAudioData(unsigned channel, WyvAudioFrame* frame) {
    queueVodFrame(channel, frame, "audio");
}

int QorvDeviceImpl::handleLiveSdp(const QByteArray& sdp) {
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    int channel = 0;
    int stream = 0;
    if (const int rc = WyvMessageParse::parseQorvaneLiveSdp(sdp.constData(), sdp.size(), video, audio, channel, stream);
        rc != 0)
        return rc;
    // A cloud device uses stream 0 of each channel, whatever the text says.
    return setLiveCodecInfo(channel, 0, video, audio);
}

void QorvDeviceImpl::handleVodSdp(const QByteArray& text) {
    VodSdp sdp;
    int stream = 0;
    if (WyvMessageParse::parseQorvaneVodSdp(text.constData(), text.size(), sdp, stream) != 0) return;
    if (sdp.channel < 0 || setVodSdp(static_cast<unsigned>(sdp.channel), sdp) != Success)
        CORDAN_WARNING(kTag) << QStringLiteral("%1 --> vod sdp for invalid ch %2").arg(getDebugTitle()).arg(sdp.channel);
}

int QorvDeviceImpl::getVodSdp(int channel, VodSdp& sdp) {
    if (channel < 0) return -1;
    return DeviceAbstract::getVodSdp(static_cast<unsigned>(channel), sdp) == Success ? 0 : -1;
}

void QorvDeviceImpl::handleVodEnd(const QByteArray& param) {
    // The end goes to the channel the command names; without one, to every
    // playing channel (a device may play more than channel 0).
    const QJsonObject object = QJsonDocument::fromJson(param).object();
    int named = -1;
    for (const char* key : {"Channel", "channel"})
        if (object.contains(QLatin1String(key))) named = QorvReply::toInt(object.value(QLatin1String(key)).toVariant(), -1);
    const int channels = getChannelCount();
    for (int channel = 0; channel < channels; ++channel) {
        if (named >= 0 && channel != named) continue;
        if (!getVodStreamEnabled(static_cast<unsigned>(channel))) continue;
        WyvVideoFrame end;
        handleVodVideoData(static_cast<unsigned>(channel), &end);
    }
}
