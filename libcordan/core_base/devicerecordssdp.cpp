// The codec records inside a stream description.
#include "core_base/devicerecords.h"

void splitVodSdp(const VodSdp& sdp, WyvVideoEncPara& video, WyvAudioEncPara& audio) {
    video.codec = static_cast<WyvAVCodecID>(sdp.videoCodec);
    video.width = sdp.width;
    video.height = sdp.height;
    video.framerateNum = sdp.framerateNum;
    video.framerateDen = sdp.framerateDen;
    video.reserved = sdp.reserved;
    audio.codec = static_cast<WyvAVCodecID>(sdp.audioCodec);
    audio.sampleRate = sdp.sampleRate;
    audio.bitWidth = sdp.bitWidth;
    audio.channelCount = sdp.channelCount;
}
