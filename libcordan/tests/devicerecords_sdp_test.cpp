// ctest-labels: tsan
// The one split of a stream description into its codec records: every field
// lands in its place, values the camera sent pass unchanged (the users
// decide what is usable).
#include <gtest/gtest.h>

#include "core_base/devicerecords.h"

namespace {

TEST(VodSdpSplit, EveryFieldLandsInItsRecord) {
    struct Row {
        const char* name;
        VodSdp sdp;
    };
    VodSdp full;
    full.videoCodec = WyvCodecH265;
    full.width = 1920;
    full.height = 1080;
    full.framerateNum = 25;
    full.framerateDen = 1;
    full.reserved = 7;
    full.audioCodec = WyvCodecG711U;
    full.sampleRate = 8000;
    full.bitWidth = 16;
    full.channelCount = 2;
    VodSdp odd;  // what a camera may send: passed through as it stands
    odd.videoCodec = 99;
    odd.width = -1;
    odd.height = 0;
    odd.audioCodec = -3;
    odd.sampleRate = -8000;
    odd.channelCount = 0;
    for (const Row& row : {Row{"a full description", full}, Row{"odd values", odd}, Row{"empty", VodSdp{}}}) {
        SCOPED_TRACE(row.name);
        WyvVideoEncPara video;
        video.width = 5;  // overwritten
        WyvAudioEncPara audio;
        audio.bitWidth = 5;
        splitVodSdp(row.sdp, video, audio);
        EXPECT_EQ(video.codec, row.sdp.videoCodec);
        EXPECT_EQ(video.width, row.sdp.width);
        EXPECT_EQ(video.height, row.sdp.height);
        EXPECT_EQ(video.framerateNum, row.sdp.framerateNum);
        EXPECT_EQ(video.framerateDen, row.sdp.framerateDen);
        EXPECT_EQ(video.reserved, row.sdp.reserved);
        EXPECT_EQ(audio.codec, row.sdp.audioCodec);
        EXPECT_EQ(audio.sampleRate, row.sdp.sampleRate);
        EXPECT_EQ(audio.bitWidth, row.sdp.bitWidth);
        EXPECT_EQ(audio.channelCount, row.sdp.channelCount);
    }
}

}  // namespace
