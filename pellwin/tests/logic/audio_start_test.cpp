// Audio and talkback start over a LAN connection to the fake camera, with
// and without the fake conversion service: which channel each camera codec
// and rate opens, the marks on the connection and the session's audio did.
#include <gtest/gtest.h>

#include "AudioPlay.qerpc.h"
#include "TalkbackPlay.qerpc.h"
#include "baselib/common/format.h"
#include "common/aconvert/aconvert.h"
#include "common/global/ravlink_av.h"
#include "logic/lconnaudioplay.h"
#include "logic/lconntalkbackplay.h"
#include "logic_rig.h"
#include "support/log_capture.h"
#include "support/process_converter.h"

namespace pellwin::logic::testing {
namespace {

// Code 0 is the camera's success answer. Bit depth and track count are fixed at 16 and 1, so the
// tables below vary only codec and rate.
std::string audioAnswer(int codec, int rate, int code = 0) {
    return Sprintf(R"({"code":%d,"codec":%d,"rate":%d,"bit":16,"track":1})", code, codec, rate);
}

using Converter = testsupport::ProcessConverter;

Outcome audioPlay(LogicCamera& cam) {
    ConnAudioPlay::Req req;
    req.set_did(cam.did);
    req.set_channel(1);
    return Invoke(&LConnAudioPlay, cam.ctx, req);
}

Outcome talkbackPlay(LogicCamera& cam, int rate) {
    ConnTalkbackPlay::Req req;
    req.set_did(cam.did);
    req.set_channel(1);
    req.set_rate(rate);
    return Invoke(&LConnTalkbackPlay, cam.ctx, req);
}

TEST(LogicAudioPlay, EachCodecOpensItsChannel) {
    struct Case {
        int codec, rate;
        // The expected request to the converter: the channel type, which is also marked on the
        // link, then two rates and a final 1. Codec 121 at 8000, for example, opens type 0 with
        // the camera's 8000 first and 16000 second.
        std::vector<int64_t> open;  // empty: none
    } cases[] = {
        {21, 8000, {2, 8000, 8000, 1}},
        {121, 8000, {0, 8000, 16000, 1}},
        {41, 16000, {1, 16000, 16000, 1}},
        {101, 16000, {}},
    };
    for (const auto& c : cases) {
        // A new converter and camera for each row, so opens() holds only this row's request and
        // the marks on the link start at 0.
        Converter conv;
        LogicCamera cam(Sprintf("cam-ap-%d", c.codec));
        cam.cam.Answer(AudioPlay::kCmdID, audioAnswer(c.codec, c.rate));
        auto out = audioPlay(cam);
        ASSERT_EQ(out.code, kCodeOK) << out.error.value_or("");
        EXPECT_EQ(out.reply, Sprintf("codec: %d rate: %d bit: 16 track: 1", c.codec, c.rate));
        EXPECT_EQ(cam.session->LastRecvdid(), cam.did);
        const auto opens = conv.opens();
        // A codec without a channel is no failure: the start has already returned OK with the
        // camera's format, and only the converter and the link marks stay untouched.
        if (c.open.empty()) {
            EXPECT_TRUE(opens.empty()) << c.codec;
            EXPECT_EQ(cam.cam.link->C2aState.load(), 0) << c.codec;
            continue;
        }
        ASSERT_EQ(opens.size(), 1u) << c.codec;
        EXPECT_EQ(opens[0], c.open) << c.codec;
        EXPECT_EQ(cam.cam.link->C2aState.load(), 1) << c.codec;
        EXPECT_EQ(cam.cam.link->C2aCtype.load(), c.open[0]) << c.codec;
        EXPECT_EQ(cam.cam.link->C2dState.load(), 0) << "the other direction stays";
    }
}

TEST(LogicAudioPlay, ASecondStartReusesTheChannel) {
    Converter conv;
    LogicCamera cam("cam-ap-again");
    cam.cam.Answer(AudioPlay::kCmdID, audioAnswer(21, 8000));
    testsupport::LogCapture log;
    ASSERT_EQ(audioPlay(cam).code, kCodeOK);
    ASSERT_EQ(audioPlay(cam).code, kCodeOK);
    EXPECT_EQ(conv.opens().size(), 1u) << "the converter hands back the open channel";
    // The same line twice, with fd 1 both times, shows that the second start got the first one's
    // channel and not a new one.
    EXPECT_EQ(log.Count("audioConvert, C2aState: 1(2), did: cam-ap-again, fd: 1.", "debug"), 2);
}

TEST(LogicAudioPlay, AFailedChannelLeavesNoMarks) {
    Converter conv;
    // Makes the service's answer unusable, so creating the channel fails. The start itself must
    // still succeed: the failure shows only as a warning and an unset C2aState.
    conv.service.Script(fakeaconvert::Action::NoInteger);
    LogicCamera cam("cam-ap-nofd");
    cam.cam.Answer(AudioPlay::kCmdID, audioAnswer(21, 8000));
    testsupport::LogCapture log;
    auto out = audioPlay(cam);
    EXPECT_EQ(out.code, kCodeOK);
    EXPECT_NE(out.reply.find("codec: 21"), std::string::npos);
    EXPECT_TRUE(log.Has("audioConvert, global.AudioHander.CreateFD(), ", "warn"));
    EXPECT_EQ(cam.cam.link->C2aState.load(), 0);
    EXPECT_EQ(cam.session->LastRecvdid(), cam.did);
}

TEST(LogicAudioPlay, WithoutAConverterOrOnFailure) {
    LogicCamera cam("cam-ap-plain");
    cam.cam.Answer(AudioPlay::kCmdID, audioAnswer(21, 8000));
    auto out = audioPlay(cam);
    EXPECT_EQ(out.code, kCodeOK);
    EXPECT_EQ(cam.session->LastRecvdid(), cam.did);
    EXPECT_EQ(cam.cam.link->C2aState.load(), 0);

    // The same camera now answers with code 9. The did left by the good start above is what makes
    // the empty LastRecvdid below meaningful: the failed start has to clear it.
    cam.cam.Answer(AudioPlay::kCmdID, "{}", 9);
    auto failed = audioPlay(cam);
    EXPECT_EQ(failed.code, kCodeDeviceFailed);
    EXPECT_EQ(failed.error.value_or("").rfind("conn.AudioPlay(1), ", 0), 0u) << failed.error.value_or("");
    EXPECT_EQ(failed.reply, "");
    EXPECT_EQ(cam.session->LastRecvdid(), "") << "a failed start names no did";
}

TEST(LogicTalkbackPlay, EachCodecRateAndClientRate) {
    struct Case {
        int codec, camRate, reqRate;
        // Here the first rate is the client's, with 48000 standing in for a request of 0, and the
        // second is the camera's: codec 21 at 8000 with a client rate of 22050 gives {52, 22050,
        // 8000, 1}. Codec 101 with 16000 on both sides needs no channel.
        std::vector<int64_t> open;
    } cases[] = {
        {101, 16000, 0, {3, 48000, 16000, 1}},
        {101, 16000, 16000, {}},
        {41, 8000, 0, {}},
        {41, 16000, 0, {51, 48000, 16000, 1}},
        {21, 44100, 0, {}},
        {21, 8000, 22050, {52, 22050, 8000, 1}},
        {21, 16000, 0, {52, 48000, 16000, 1}},
        {121, 16000, 0, {50, 48000, 16000, 1}},
        {121, 8000, 16000, {50, 16000, 8000, 1}},
    };
    for (const auto& c : cases) {
        Converter conv;
        LogicCamera cam(Sprintf("cam-tb-%d-%d-%d", c.codec, c.camRate, c.reqRate));
        cam.cam.Answer(TalkbackPlay::kCmdID, audioAnswer(c.codec, c.camRate));
        testsupport::LogCapture log;
        auto out = talkbackPlay(cam, c.reqRate);
        const std::string name = cam.did;
        ASSERT_EQ(out.code, kCodeOK) << name << ": " << out.error.value_or("");
        // Checked before the split on open: with a converter present the camera's codec is
        // recorded even when no channel is opened.
        EXPECT_EQ(cam.cam.link->TalkbackFormat.load(), c.codec) << name;
        const auto opens = conv.opens();
        if (c.open.empty()) {
            EXPECT_TRUE(opens.empty()) << name;
            EXPECT_EQ(cam.cam.link->C2dState.load(), 0) << name;
            continue;
        }
        ASSERT_EQ(opens.size(), 1u) << name;
        EXPECT_EQ(opens[0], c.open) << name;
        EXPECT_EQ(cam.cam.link->C2dState.load(), 1) << name;
        EXPECT_EQ(cam.cam.link->C2dCtype.load(), c.open[0]) << name;
        // Of the rows that open a channel, only codec 121 at 8000 expects this debug line; for the
        // others its absence is checked.
        EXPECT_EQ(log.Has("global.AudioHander.CreateFD(" + cam.did + ", 50, 48000, 8000, 1), OK.", "debug"),
                  c.codec == 121 && c.camRate == 8000)
            << name;
    }
}

TEST(LogicTalkbackPlay, WithoutAConverterTheFormatStays) {
    LogicCamera cam("cam-tb-plain");
    cam.cam.Answer(TalkbackPlay::kCmdID, audioAnswer(41, 8000));
    auto out = talkbackPlay(cam, 0);
    EXPECT_EQ(out.code, kCodeOK);
    EXPECT_EQ(out.reply, "codec: 41 rate: 8000 bit: 16 track: 1");
    EXPECT_EQ(cam.cam.link->TalkbackFormat.load(), 0);

    // From here on a converter exists, so the format staying at 0 can no longer be put down to a
    // missing one. The camera's code 3 is what prevents both the mark and the channel, while the
    // client still gets OK.
    Converter conv;
    cam.cam.Answer(TalkbackPlay::kCmdID, audioAnswer(121, 16000, 3));
    EXPECT_EQ(talkbackPlay(cam, 0).code, kCodeOK);
    EXPECT_EQ(cam.cam.link->TalkbackFormat.load(), 0) << "a camera code other than 0 changes nothing";
    EXPECT_TRUE(conv.opens().empty());
}

}  // namespace
}  // namespace pellwin::logic::testing
