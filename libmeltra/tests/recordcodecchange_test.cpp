// When a device source thread counts the stream's parameters as changed
// against those its recordings were opened with: the codec tag, the video
// record and, only for a type that saves sound, the audio record; invalid
// fetched records never count, and the fetch's result code is not looked at.
#include <gtest/gtest.h>

#include "core_video/pvprotovideothread.h"
#include "support/testapplication.h"

namespace {

// A source whose latest parameters are whatever the test puts there.
class ScriptedCodecThread : public PvProtoVideoThread {
public:
    int readFrame(AVPacket*& packet, int) override {
        packet = nullptr;
        return 2;
    }
    int requestIFrame() override { return 0; }
    int getLatestRecordCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio, uint32_t& codecTag) override {
        ++fetches;
        video = latestVideo;
        audio = latestAudio;
        codecTag = latestTag;
        return result;
    }

    WyvVideoEncPara latestVideo{};
    WyvAudioEncPara latestAudio{};
    uint32_t latestTag = 0;
    int result = 0;
    int fetches = 0;
};

constexpr WyvVideoEncPara kVideo{WyvCodecH264, 640, 360, 25, 1, 0};
constexpr WyvAudioEncPara kAudio{WyvCodecG711A, 8000, 16, 1};

TEST(RecordCodecChange, TagVideoAndSoundWithTheFlag) {
    struct Row {
        const char* name;
        WyvVideoEncPara video;
        WyvAudioEncPara audio;
        uint32_t tag;
        int result;
        bool withoutAudio, withAudio;  // expected
    };
    WyvVideoEncPara otherSize = kVideo;
    otherSize.width = 1280;
    otherSize.height = 720;
    WyvVideoEncPara otherCodec = kVideo;
    otherCodec.codec = WyvCodecH265;
    WyvVideoEncPara otherRate = kVideo;
    otherRate.framerateNum = 15;  // not part of the comparison
    WyvVideoEncPara invalidVideo = otherSize;
    invalidVideo.height = 0;
    const WyvAudioEncPara otherLaw{WyvCodecG711U, 8000, 16, 1};
    const WyvAudioEncPara otherRateAudio{WyvCodecG711A, 16000, 16, 1};
    const WyvAudioEncPara invalidAudio{WyvCodecG711U, 0, 16, 1};
    const Row rows[] = {
        {"nothing changed", kVideo, kAudio, 7, 0, false, false},
        {"another tag", kVideo, kAudio, 8, 0, true, true},
        {"another size", otherSize, kAudio, 7, 0, true, true},
        {"another video codec", otherCodec, kAudio, 7, 0, true, true},
        {"another frame rate only", otherRate, kAudio, 7, 0, false, false},
        {"an invalid video record", invalidVideo, kAudio, 7, 0, false, false},
        {"another sound law", kVideo, otherLaw, 7, 0, false, true},
        {"another sample rate", kVideo, otherRateAudio, 7, 0, false, true},
        {"an invalid sound record", kVideo, invalidAudio, 7, 0, false, false},
        {"a failed fetch still compares", otherSize, kAudio, 7, -1, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedCodecThread thread;
        thread.setCurRecordCodec(kVideo, kAudio, 7);
        thread.latestVideo = row.video;
        thread.latestAudio = row.audio;
        thread.latestTag = row.tag;
        thread.result = row.result;
        EXPECT_EQ(thread.isCodecChanged(false), row.withoutAudio);
        EXPECT_EQ(thread.isCodecChanged(true), row.withAudio);
        EXPECT_EQ(thread.fetches, 2);  // a fresh fetch per question
    }
}

}  // namespace
