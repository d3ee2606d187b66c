// Stream descriptions: Tolvan and Drevik live streams, Drevik playback and
// download streams, and the cloud devices' live and playback streams.
#include <cctype>
#include <cstring>

#include "core_common/jsonreader.h"
#include "core_common/parsefailure.h"
#include "core_common/wyvmessageparse.h"

using namespace msgps;

namespace {

// Codec texts are compared exactly, in this order.
WyvAVCodecID videoCodecOf(const char* encoder) {
    if (std::strcmp(encoder, "H.265") == 0) return WyvCodecH265;
    if (std::strcmp(encoder, "H.264") == 0) return WyvCodecH264;
    return WyvCodecNone;
}

WyvAVCodecID liveAudioCodecOf(const char* encoder) {
    if (std::strcmp(encoder, "G711A") == 0) return WyvCodecG711A;
    if (std::strcmp(encoder, "G711U") == 0) return WyvCodecG711U;
    if (std::strcmp(encoder, "PCM") == 0) return WyvCodecPCM;
    return WyvCodecNone;
}

// Playback streams carry G.711 only.
WyvAVCodecID vodAudioCodecOf(const char* encoder) {
    if (std::strcmp(encoder, "G711U") == 0) return WyvCodecG711U;
    if (std::strcmp(encoder, "G711A") == 0) return WyvCodecG711A;
    return WyvCodecNone;
}

// "AudioEnable" and "VideoEnable" are flags; a number counts as one too.
bool readFlag(const cJSON* object, const char* key, bool& value) {
    int32_t v = 0;
    if (!readInt(object, key, v)) return false;
    value = v != 0;
    return true;
}

// The audio part of a live description: `base` is the reason of a missing
// "Audio"; encoder, its value, sample rate and bit width follow it. The
// channel count is required only where `channelReason` is not 0.
int readLiveAudio(const cJSON* root, int base, int channelReason, WyvAudioEncPara& audio) {
    const cJSON* object = asObject(member(root, "Audio"));
    if (object == nullptr) return fail(base);
    const char* encoder = nullptr;
    if (!readText(object, "Encoder", encoder)) return fail(base + 1);
    const WyvAVCodecID codec = liveAudioCodecOf(encoder);
    if (codec == WyvCodecNone) return fail(base + 2);
    audio.codec = codec;
    if (!readInt(object, "SampleRate", audio.sampleRate)) return fail(base + 3);
    if (!readInt(object, "BitWidth", audio.bitWidth)) return fail(base + 4);
    if (!readInt(object, "ChannelCount", audio.channelCount) && channelReason != 0) return fail(channelReason);
    return 0;
}

}  // namespace

int WyvMessageParse::parseCodecInfo(const char* text, int length, WyvVideoEncPara& video, WyvAudioEncPara& audio,
                                    int& streamIndex) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) return fail(1);

    // "Stream" is the channel digit (from 0) and the stream digit (from 1)
    // of two streams per channel. It becomes a slot index, so anything but
    // two such digits leaves the caller's value.
    const char* stream = nullptr;
    if (readText(root, "Stream", stream) && std::strlen(stream) == 2 &&
        std::isdigit(static_cast<unsigned char>(stream[0])) && stream[1] >= '1' && stream[1] <= '9') {
        streamIndex = (stream[0] - '0') * 2 + (stream[1] - '0') - 1;
    }

    const cJSON* videoObject = asObject(member(root, "Video"));
    if (videoObject == nullptr) return fail(2);
    const char* encoder = nullptr;
    if (!readText(videoObject, "Encoder", encoder)) return fail(3);
    const WyvAVCodecID codec = videoCodecOf(encoder);
    if (codec == WyvCodecNone) return fail(4);
    video.codec = codec;
    const char* resolution = nullptr;
    if (!readText(videoObject, "Resolution", resolution)) return fail(5);
    int32_t width = 0;
    int32_t height = 0;
    if (scanResolution(resolution, width, height) != 2 || width <= 0 || height <= 0) return fail(6);
    video.width = width;
    video.height = height;

    bool audioEnable = false;
    if (!readFlag(root, "AudioEnable", audioEnable)) return fail(9);
    if (audioEnable) return readLiveAudio(root, 10, 0, audio);
    return 0;
}

int WyvMessageParse::parseLiveSdp(const char* text, int length, WyvVideoEncPara& video, WyvAudioEncPara& audio) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) return fail(1);

    bool videoEnable = false;
    if (!readFlag(root, "VideoEnable", videoEnable)) return fail(2);
    if (videoEnable) {
        const cJSON* object = asObject(member(root, "Video"));
        if (object == nullptr) return fail(10);
        const char* encoder = nullptr;
        if (!readText(object, "Encoder", encoder)) return fail(11);
        const WyvAVCodecID codec = videoCodecOf(encoder);
        if (codec == WyvCodecNone) return fail(12);
        video.codec = codec;
        if (!readInt(object, "Width", video.width)) return fail(13);
        if (!readInt(object, "Height", video.height)) return fail(14);
    }

    bool audioEnable = false;
    if (!readFlag(root, "AudioEnable", audioEnable)) return fail(3);
    if (audioEnable) return readLiveAudio(root, 20, 25, audio);
    return 0;
}

int WyvMessageParse::parseQorvaneLiveSdp(const char* text, int length, WyvVideoEncPara& video,
                                         WyvAudioEncPara& audio, int& channel, int& stream) {
    const JsonDocument doc(text, length);
    const cJSON* root = doc.root();
    if (root == nullptr) return fail(1);

    readInt(root, "Channel", channel);
    readInt(root, "Stream", stream);

    const cJSON* object = asObject(member(root, "Video"));
    if (object == nullptr) return fail(2);
    const char* encoder = nullptr;
    if (!readText(object, "Encoder", encoder)) return fail(3);
    const WyvAVCodecID codec = videoCodecOf(encoder);
    if (codec == WyvCodecNone) return fail(4);
    video.codec = codec;
    if (!readInt(object, "Width", video.width)) return fail(5);
    if (!readInt(object, "Height", video.height)) return fail(6);
    if (!readInt(object, "FramerateNum", video.framerateNum)) return fail(7);
    if (!readInt(object, "FramerateDen", video.framerateDen)) return fail(8);

    bool audioEnable = false;
    if (!readFlag(root, "AudioEnable", audioEnable)) return fail(9);
    if (audioEnable) return readLiveAudio(root, 10, 0, audio);
    return 0;
}

namespace {

enum class VodKind { Drevik, Qorvane };

// The part both playback descriptions share, with the video object read the
// way each kind sends it.
int readVodSdp(const cJSON* root, VodKind kind, VodSdp& sdp) {
    if (!readInt(root, "Channel", sdp.channel)) return fail(2);
    readInt(root, "FileID", sdp.fileId);
    if (!readFlag(root, "VideoEnable", sdp.videoEnable)) return fail(3);
    if (!readFlag(root, "AudioEnable", sdp.audioEnable)) return fail(4);

    if (const cJSON* video = asObject(member(root, "Video"))) {
        const char* encoder = nullptr;
        if (!readText(video, "Encoder", encoder)) return fail(10);
        const WyvAVCodecID codec = videoCodecOf(encoder);
        if (codec == WyvCodecNone) return fail(11);
        sdp.videoCodec = codec;
        if (kind == VodKind::Drevik) {
            int32_t width = 0;
            int32_t height = 0;
            readInt(video, "Width", width);
            readInt(video, "Height", height);
            const char* resolution = nullptr;
            if ((width == 0 || height == 0) && readText(video, "Resolution", resolution))
                scanResolution(resolution, width, height);
            if (width == 0 || height == 0) return fail(15);
            sdp.width = width;
            sdp.height = height;
        } else {
            if (!readInt(video, "Width", sdp.width)) return fail(12);
            if (!readInt(video, "Height", sdp.height)) return fail(13);
            if (!readInt(video, "FramerateNum", sdp.framerateNum)) return fail(14);
            if (!readInt(video, "FramerateDen", sdp.framerateDen)) return fail(15);
        }
    }

    const cJSON* audio = asObject(member(root, "Audio"));
    if (audio == nullptr) return 0;
    const char* encoder = nullptr;
    if (!readText(audio, "Encoder", encoder)) return fail(20);
    const WyvAVCodecID codec = vodAudioCodecOf(encoder);
    if (codec == WyvCodecNone) return fail(21);
    sdp.audioCodec = codec;
    if (!readInt(audio, "SampleRate", sdp.sampleRate)) return fail(22);
    if (!readInt(audio, "BitWidth", sdp.bitWidth)) return fail(23);
    if (!readInt(audio, "ChannelCount", sdp.channelCount)) return fail(23);
    return 0;
}

}  // namespace

int WyvMessageParse::parseVodSdp(const char* text, int length, VodSdp& sdp) {
    const JsonDocument doc(text, length);
    if (doc.root() == nullptr) return fail(1);
    return readVodSdp(doc.root(), VodKind::Drevik, sdp);
}

int WyvMessageParse::parseQorvaneVodSdp(const char* text, int length, VodSdp& sdp, int& stream) {
    const JsonDocument doc(text, length);
    if (doc.root() == nullptr) return fail(1);
    readInt(doc.root(), "Stream", stream);
    return readVodSdp(doc.root(), VodKind::Qorvane, sdp);
}
