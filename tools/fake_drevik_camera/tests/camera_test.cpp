// The fake camera's link, replies, notices and streamer, seen by a bare
// version-2 client under the session cipher.
#include "fake_drevik_camera/camera.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <thread>

#include "camera_client.h"
#include "fake_media/media_source.h"

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_drevik::MediaFrame;
using fake_drevik::SentFrame;
using fake_drevik::StreamKind;
using fake_drevik_test::Bytes;
using fake_drevik_test::CameraClient;
using fake_drevik_test::le;
using fake_drevik_test::Received;
using Clock = std::chrono::steady_clock;

namespace {

// Gives each test its own camera and a version-2 client whose session is already open. Tests
// script the camera, send requests or have it send by itself, then compare what the client
// received with what the camera recorded.
class FakeCamera : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // session cipher.
    void SetUp() override { ASSERT_TRUE(client_.openSession()); }

    // Messages until `count` arrived or none came for a while.
    std::vector<Received> collect(size_t count, int quiet_ms = 1500) {
        // The quiet time starts anew with each message. A caller may ask for more than will come:
        // it then gets all there is, at the cost of one quiet period at the end.
        std::vector<Received> out;
        while (out.size() < count) {
            auto r = client_.next(quiet_ms);
            if (!r) break;
            out.push_back(std::move(*r));
        }
        return out;
    }

    // Must stay declared before client_, whose constructor reads the camera's port; members are
    // built in this order.
    Camera camera_;
    CameraClient client_{camera_};
};

// i * 13 alone repeats every 256 bytes. The i >> 9 term adds one per 512 bytes, so a lost or
// swapped piece shows: with seed 1, byte 0 is 1 and byte 512 is 2.
Bytes pattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
    return b;
}

uint32_t crcOf(const Bytes& b, size_t from, size_t len) {
    return static_cast<uint32_t>(crc32(0L, b.data() + from, static_cast<uInt>(len)));
}

// The frame data of a received live or playback message, by its format.
Bytes dataOf(const Received& r) {
    // The message that ends a playback has no payload, so there are no header fields to read.
    if (r.payload.empty()) return {};
    switch (r.head.command) {
    case 0x11011002:
    case 0x11031006:
        // These messages have a fixed header of 40 bytes, with the data length in the four bytes
        // at offset 4.
        return Bytes(r.payload.begin() + 40, r.payload.begin() + 40 + static_cast<long>(le(r.payload, 4, 4)));
    case 0x10061002:
        // The old video format states its own header size at offset 0 and the data length at
        // offset 16.
        return Bytes(r.payload.begin() + static_cast<long>(le(r.payload, 0, 4)),
                     r.payload.begin() + static_cast<long>(le(r.payload, 0, 4) + le(r.payload, 16, 4)));
    case 0x10081002:
        // As for old video, but the header size is only two bytes wide.
        return Bytes(r.payload.begin() + static_cast<long>(le(r.payload, 0, 2)),
                     r.payload.begin() + static_cast<long>(le(r.payload, 0, 2) + le(r.payload, 16, 4)));
    default:
        // Download blocks and the old format's description have no frame header: the whole payload
        // is data.
        return r.payload;
    }
}

// Each record matches its message: stream, command, value, data bytes.
void expectSentAsRecorded(const std::vector<Received>& got, const std::vector<SentFrame>& sent) {
    // The loop indexes both lists by the same i, so their sizes must agree first. A fatal failure
    // here leaves only this helper; the calling test runs on.
    ASSERT_EQ(got.size(), sent.size());
    // The next sequence number expected per kind and id. A missing key starts at 0, which is what
    // the first frame of a stream must carry.
    std::map<std::tuple<StreamKind, uint32_t>, uint64_t> next;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        // Compares position by position, so frames of different streams must also arrive in the
        // order in which the camera recorded them.
        const SentFrame& s = sent[i];
        EXPECT_EQ(got[i].stream, s.service_stream);
        EXPECT_EQ(got[i].head.command, s.command);
        // Token 0 marks what the camera sends unasked; replies repeat the token of their request.
        EXPECT_EQ(got[i].head.token, 0u);
        const auto key = std::make_tuple(s.kind, s.id);
        EXPECT_EQ(s.sequence, next[key]++) << "sequences count per stream from 0";
        const Bytes data = dataOf(got[i]);
        EXPECT_EQ(data.size(), s.length);
        EXPECT_EQ(crcOf(data, 0, data.size()), s.crc);
    }
}

}  // namespace

// No request is made here: the camera is told to send seven messages, and the client must get them
// in that order, each with the right service stream, header and size.
TEST_F(FakeCamera, UnsolicitedMessagesCarryTheirStreamCommandAndValue) {
    MediaFrame big;
    big.type = fake_drevik::kKeyFrame;
    big.data = pattern(100 * 1024, 1);
    ASSERT_TRUE(camera_.sendLiveFrame(0, 3, 1, big));
    MediaFrame small;
    small.type = fake_drevik::kAudioFrame;
    small.data = pattern(160, 2);
    ASSERT_TRUE(camera_.sendPlaybackFrame(0, 77, small));
    ASSERT_TRUE(camera_.sendPlaybackEmpty(0, 78));
    ASSERT_TRUE(camera_.sendDownloadBlock(0, pattern(100 * 1024, 3)));
    ASSERT_TRUE(camera_.sendAlarm(0, 0x1005, "{\"alarm\":1}"));
    ASSERT_TRUE(camera_.sendFormatProgress(0, 42));
    ASSERT_TRUE(camera_.sendEvent(0, 9));

    const std::vector<Received> got = collect(7);
    ASSERT_EQ(got.size(), 7u);
    // One row per call above, in sending order. Frames are 40 header bytes plus data, so the first
    // has 40 + 102400 = 102440; the download block has no header, and the alarm text counts 11
    // bytes without a NUL.
    struct Want {
        uint8_t stream;
        uint8_t head_stream;
        uint32_t command;
        uint32_t value;
        size_t length;
    } const want[] = {
        {3, 1, 0x11011002, 0, 40 + 100 * 1024}, {8, 0, 0x11031006, 77, 40 + 160}, {8, 0, 0x11031006, 78, 0},
        {9, 0, 0x11051002, 0, 100 * 1024},      {16, 0, 0x10261005, 0, 11},       {16, 0, 0x10171002, 42, 0},
        {16, 0, 0x10281000, 9, 0},
    };
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].stream, want[i].stream);
        EXPECT_EQ(got[i].head.stream, want[i].head_stream);
        EXPECT_EQ(got[i].head.command, want[i].command);
        EXPECT_EQ(got[i].head.value, want[i].value);
        EXPECT_EQ(got[i].head.token, 0u);
        EXPECT_EQ(got[i].head.length, want[i].length);
        EXPECT_EQ(got[i].payload.size(), want[i].length);
    }
    EXPECT_EQ(dataOf(got[0]), big.data) << "a 100 KB message crosses the KCP link whole";
    EXPECT_EQ(got[3].payload, pattern(100 * 1024, 3));
    EXPECT_EQ(std::string(got[4].payload.begin(), got[4].payload.end()), "{\"alarm\":1}");
}

// Sends 70 requests whose replies each wait six seconds, and checks that the waits overlap and
// that each reply carries its own request's value and token.
TEST_F(FakeCamera, DelayedRepliesRunConcurrentlyAndThePlaybackQueryIsAnsweredWithItsReply) {
    camera_.script([](CameraScript& s) {
        s.default_reply.delay_ms = 6000;
        s.default_reply.payload = {'o', 'k'};
        // The default reply is copied first, so this entry keeps the delay and payload and differs
        // only in its command.
        s.replies[0x10101000] = s.default_reply;
        s.replies[0x10101000].command = 0x10109999;
    });
    const auto start = Clock::now();
    // Token 1 is the playback query, answered with another command, token 2 the one with the
    // scripted command, and the others are answered with the command they sent. The value is the
    // token plus 500, so 501 belongs to token 1.
    for (uint64_t token = 1; token <= 70; ++token) {
        const uint32_t command = token == 1 ? 0x11021000 : token == 2 ? 0x10101000 : 0x10181000;
        client_.request(command, 0, static_cast<uint32_t>(token + 500), token);
    }
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.requests().size() == 70; }));
    std::map<uint64_t, Received> replies;
    // Keyed by token, because the replies may come in another order than the requests.
    while (replies.size() < 70) {
        // This timeout must stay above the six-second delay, since no message is due before the
        // first reply.
        auto r = client_.next(10000);
        if (!r) break;
        replies[r->head.token] = *r;
    }
    const auto took = Clock::now() - start;
    ASSERT_EQ(replies.size(), 70u);
    // The clock starts before the first request, so a little less than six seconds is allowed for.
    // Waiting one after another would take 70 times 6, or 420 seconds.
    EXPECT_GE(took, std::chrono::milliseconds(5900));
    EXPECT_LT(took, std::chrono::seconds(12)) << "all wait together, not one after another";
    EXPECT_EQ(replies[1].head.command, 0x11031000u);
    EXPECT_EQ(replies[1].head.value, 501u);
    EXPECT_EQ(replies[2].head.command, 0x10109999u);
    EXPECT_EQ(replies[3].head.command, 0x10181000u);
    for (auto& [token, r] : replies) {
        EXPECT_EQ(r.stream, 16);
        EXPECT_EQ(r.head.value, token + 500);
        EXPECT_EQ(r.payload, (Bytes{'o', 'k'}));
    }
}

// Runs a new-format stream without a frame limit next to an old-format one of six frames, stops
// both, and checks what arrived against the camera's records and the source media.
TEST_F(FakeCamera, LiveStreamsRunFromStartToStopInTheirFormat) {
    auto video = std::make_shared<const std::vector<Bytes>>(fake_media::makeH264Frames(10, 160, 120, 5));
    auto audio = std::make_shared<const std::vector<Bytes>>(fake_media::makeG711Frames(4, 160));
    ASSERT_EQ(video->size(), 10u);
    camera_.script([&](CameraScript& s) {
        s.live_default.video = video;
        s.live_default.audio_frames = audio;
        s.live_default.fps = 200;
        s.live_default.description = "stream description";
        s.live[1].format = fake_drevik::MediaFormat::Old;
        s.live[1].video = video;
        s.live[1].audio_frames = audio;
        s.live[1].fps = 200;
        s.live[1].frame_limit = 6;
        s.live[1].description = "old description";
    });
    client_.request(0x11001000, 3);  // minor 2 start, stream 3
    // Audio is started before video so that each of the six video frames has its audio; the other
    // way round, early frames could go out without it and the count of 13 would not be reached.
    client_.request(0x10081000, 1);  // minor 0/1 audio, then video start, stream 1
    client_.request(0x10061000, 1);
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) {
        size_t keys_on3 = 0, on1 = 0;
        // Two key frames on stream 3 mean that at least one full group of five frames has gone
        // out. Stream 1 is complete at 13: one description, six video and six audio frames.
        for (const SentFrame& f : c.sentFrames()) {
            keys_on3 += f.id == 3 && f.type == 0 ? 1 : 0;
            on1 += f.id == 1 ? 1 : 0;
        }
        return keys_on3 >= 2 && on1 == 13;
    }));
    client_.request(0x11001001, 3);
    client_.request(0x10061001, 1);
    client_.request(0x10081001, 1);
    // No stream left, none in the middle of a send: what was sent is all.
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.runningStreams() == 0; }));
    // Taken only after all streams have ended; an earlier copy could miss frames that the client
    // still receives.
    const std::vector<SentFrame> sent = camera_.sentFrames();

    std::vector<Received> media;
    // The six extra messages are the replies to three starts and three stops. They come on stream
    // 16 and are left out of the media.
    for (Received& r : collect(sent.size() + 6)) {
        if (r.stream != 16) media.push_back(std::move(r));
    }
    expectSentAsRecorded(media, sent);
    // Holds pointers into sent, which must therefore stay unchanged while they are in use.
    std::map<uint32_t, std::vector<const SentFrame*>> by_stream;
    for (const SentFrame& f : sent) by_stream[f.id].push_back(&f);
    ASSERT_EQ(by_stream.size(), 2u);
    // Stream 3, new format: the description, then video and audio in turn.
    const auto& s3 = by_stream[3];
    ASSERT_GE(s3.size(), 3u);
    // The types seen here are 5 for the description, 0 for a key frame, 1 for another video frame
    // and 4 for audio.
    EXPECT_EQ(s3[0]->type, 5);
    EXPECT_EQ(s3[1]->type, 0);
    EXPECT_EQ(s3[1]->crc, crcOf((*video)[0], 0, (*video)[0].size()));
    EXPECT_EQ(s3[2]->type, 4);
    // An audio frame carries the time stamp of the video frame it follows.
    EXPECT_EQ(s3[2]->timestamp, s3[1]->timestamp);
    uint64_t video_frames = 0, last_ts = 0;
    for (const SentFrame* f : s3) {
        EXPECT_EQ(f->command, 0x11011002u);
        if (f->type == 0 || f->type == 1) {
            // Ten source frames are two groups of five, so the rule also holds if the stream goes
            // back to the first frame.
            EXPECT_EQ(f->type, video_frames % 5 == 0 ? 0 : 1) << "key frames as FFmpeg made them";
            if (video_frames > 0) {
                EXPECT_GT(f->timestamp, last_ts);
            }
            last_ts = f->timestamp;
            ++video_frames;
        }
    }
    // Stream 1, old format, six frames and their audio.
    const auto& s1 = by_stream[1];
    ASSERT_EQ(s1.size(), 13u);
    EXPECT_EQ(s1[0]->command, 0x10061004u);
    // After the description at index 0, video stands at odd and audio at even places: 1 is video,
    // 2 is audio, up to 12.
    for (size_t i = 1; i < s1.size(); ++i) EXPECT_EQ(s1[i]->command, i % 2 == 1 ? 0x10061002u : 0x10081002u);
    for (const Received& r : media) EXPECT_EQ(r.head.stream, r.stream) << "header stream byte = service stream";
}

// Stream 2 is refused by the scripted result 111, while stream 4 runs without audio until audio
// has its own start request.
TEST_F(FakeCamera, RefusedStartsStreamNothingAndOldAudioFollowsItsOwnRequests) {
    camera_.script([](CameraScript& s) {
        s.replies[0x11001000].result = 111;
        s.live_default.fps = 500;
        s.live_default.audio_frames = std::make_shared<const std::vector<Bytes>>(fake_media::makeG711Frames(2, 160));
        // The first size is that of the opening frame and the second that of the frame after it,
        // as the checks on sent[0] and sent[1] show.
        s.live_default.synthetic = {3000, 300, 10};
    });
    client_.request(0x11001000, 2);
    client_.request(0x10061000, 4);  // video without audio start
    // Twenty frames must be out before audio is asked for; the check on first_audio below rests on
    // this number.
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.sentFrameCount() >= 20; }));
    client_.request(0x10081000, 4);
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) {
        for (const SentFrame& f : c.sentFrames())
            if (f.type == 4) return true;
        return false;
    }));
    client_.request(0x10061001, 4);
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.runningStreams() == 0; }));
    const std::vector<SentFrame> sent = camera_.sentFrames();
    // The list's size stands for "none found yet", so only the first audio frame sets the index.
    size_t first_audio = sent.size();
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].id, 4u) << "the refused stream 2 sent nothing";
        if (sent[i].type == 4 && first_audio == sent.size()) first_audio = i;
    }
    EXPECT_GE(first_audio, 20u) << "no audio before its start";
    EXPECT_EQ(sent[0].length, 3000u);
    EXPECT_EQ(sent[1].length, 300u);
}

// Runs a playback, a playback download and a block download at once, and checks that each message
// can be told apart by its service stream and value.
TEST_F(FakeCamera, PlaybacksCarryTheirIdAndDownloadsTheirBlocks) {
    camera_.script([](CameraScript& s) {
        s.playback.fps = 0;
        s.playback.frame_limit = 30;
        s.playback.empty_at_end = true;
        s.playback.synthetic = {100 * 1024, 10 * 1024, 25};
        s.download.block_bytes = 100 * 1024;
        s.download.blocks = 5;
    });
    // The value of the start request becomes the id that each frame of that playback carries in
    // its own value field.
    client_.request(0x11021001, 0, 41);
    client_.request(0x11021007, 0, 42);
    client_.request(0x11041000);
    // Two playbacks of 30 frames with one empty end message each, plus five blocks: 67 messages.
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.sentFrameCount() == 30 + 1 + 30 + 1 + 5; }, 20000));
    const std::vector<SentFrame> sent = camera_.sentFrames();
    std::vector<Received> media;
    for (Received& r : collect(sent.size() + 3, 3000)) {
        if (r.stream != 16) media.push_back(std::move(r));
    }
    expectSentAsRecorded(media, sent);
    std::map<uint32_t, int> frames, empties;
    int blocks = 0;
    for (const Received& r : media) {
        // Blocks have stream 9 to themselves. Both playbacks share stream 8, so only the value
        // separates 41 from 42.
        if (r.stream == 9) {
            EXPECT_EQ(r.payload.size(), 100u * 1024);
            ++blocks;
        } else {
            EXPECT_EQ(r.stream, 8);
            (r.payload.empty() ? empties : frames)[r.head.value]++;
        }
    }
    EXPECT_EQ(blocks, 5);
    EXPECT_EQ(frames, (std::map<uint32_t, int>{{41, 30}, {42, 30}}));
    EXPECT_EQ(empties, (std::map<uint32_t, int>{{41, 1}, {42, 1}}));
    // The media has run out by now; each of the three is still stopped by its own request, and the
    // count of running streams must come to 0.
    client_.request(0x11021002, 0, 41);
    client_.request(0x11021008, 0, 42);
    client_.request(0x11041001);
    EXPECT_TRUE(camera_.waitFor([](const Camera& c) { return c.runningStreams() == 0; }));
}

// A client that restarts comes from a new port: its KCP stream takes the
// camera over, and what the vanished client left running or still sends goes.
TEST_F(FakeCamera, ANewClientTakesOverTheCameraFromAnotherPort) {
    auto video = std::make_shared<const std::vector<Bytes>>(fake_media::makeH264Frames(10, 160, 120, 5));
    camera_.script([&](CameraScript& s) {
        s.live_default.video = video;
        s.live_default.fps = 50;
    });
    client_.request(0x11001000, 0, 0, 5);
    // Waits until the old client's stream is really sending, so that there is something to take
    // over.
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.runningStreams() == 1 && c.sentFrameCount() > 0; }));

    CameraClient newcomer{camera_};
    ASSERT_TRUE(newcomer.openSession());
    // Checked without waiting: the old stream must be gone by the time the newcomer has read its
    // prelogin answer.
    EXPECT_EQ(camera_.runningStreams(), 0u) << "the old client's stream ends with its session";
    // Sent before the newcomer's request, so that token 9 would have its chance to appear in the
    // list checked below.
    client_.request(0x10011000, 0, 0, 9);  // the old client, no longer heard
    newcomer.request(0x10011000, 0, 0, 8);
    // Other messages may come before the reply, so they are skipped by token; the loop also ends
    // when nothing arrives in time.
    std::optional<Received> reply = newcomer.next();
    while (reply && reply->head.token != 8) reply = newcomer.next();
    ASSERT_TRUE(reply) << "the newcomer is answered under its own session cipher";
    std::vector<uint64_t> tokens;
    for (const fake_drevik::Request& r : camera_.requests()) tokens.push_back(r.head.token);
    // Token 5 is the old client's live start from before the takeover; 9 must be missing.
    EXPECT_EQ(tokens, (std::vector<uint64_t>{5, 8}));

    newcomer.request(0x11001000, 0, 0, 10);
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.runningStreams() == 1; }));
    // Skips the reply to the start on stream 16; the first message on another stream is the live
    // media.
    std::optional<Received> frame = newcomer.next();
    while (frame && frame->stream == 16) frame = newcomer.next();
    ASSERT_TRUE(frame) << "a live stream starts again for the newcomer";
    EXPECT_EQ(frame->stream, 0);
}

// A version-1 client starts plain: its prelogin from another port takes the
// camera over too, and any other plain datagram from there is not heard.
TEST_F(FakeCamera, APlainPreloginFromAnotherPortTakesTheCameraOver) {
    // Never switched to KCP, so this link sends its messages as plain datagrams.
    fake_drevik::PeerLink stranger;
    stranger.setRemote(fake_drevik::ipv4("127.0.0.1"), camera_.port());
    stranger.send(fake_drevik::encodeControl("{\"operation\":\"handshake\"}", nullptr));
    client_.request(0x10011000, 0, 0, 4);
    // The client's request was sent after the stray handshake, so its arrival serves as the sign
    // to look at the operations.
    ASSERT_TRUE(camera_.waitFor([](const Camera& c) { return c.requests().size() == 1; }));
    // The one prelogin in the list is the fixture's own, from SetUp.
    EXPECT_EQ(camera_.operations(), (std::vector<std::string>{"prelogin"})) << "a stray handshake is not a session";

    stranger.send(fake_drevik::encodeControl("{\"operation\":\"prelogin\", \"param\":{\"sessionid\":65538}}", nullptr));
    Bytes unit;
    std::optional<fake_drevik::Decoded> answer;
    // Skips what does not decode as a plain control message, and gives up once three seconds pass
    // without a datagram.
    while (!answer && stranger.receive(unit, 3000)) {
        answer = fake_drevik::decode(unit, nullptr);
        if (answer && answer->type != 1) answer.reset();
    }
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->text.find("prelogin_response"), std::string::npos) << answer->text;
    EXPECT_EQ(camera_.version(), 1);
    // The session id of the stranger's prelogin has replaced the one the fixture's client sent.
    EXPECT_EQ(camera_.preloginSessionId(), std::optional<uint32_t>(65538));
}
