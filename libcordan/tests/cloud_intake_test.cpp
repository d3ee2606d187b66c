// Frames of a cloud camera from the fake agent's pushes through the real
// session dispatch into the device queues, with their stream descriptions;
// and playback control over the agent's history commands. The pushes reach
// this thread through Qt's event queue: no tsan label.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "agent_media.h"
#include "cloud/devicefixture.h"

namespace {

using cloudtest::CloudDeviceFixture;
using cloudtest::QueuedFrame;
using fake_agent::AvRecord;

// Command numbers of the pushed device commands, by which the session dispatch tells a live
// description, a playback description and the end of a recording apart. They must match what the
// dispatch expects.
constexpr int kCmdLiveSdp = 16777268;
constexpr int kCmdVodSdp = 16777269;
constexpr int kCmdVodEnd = 16777272;

// The description names stream 1, yet the tests read the frames from stream 0: a live description
// is stored under stream 0 whatever stream it names.
const char* const kLiveH265 =
    R"({"Channel":0,"Stream":1,"Video":{"Encoder":"H.265","Width":640,"Height":360,"FramerateNum":25,)"
    R"("FramerateDen":1},"AudioEnable":true,"Audio":{"Encoder":"G711U","SampleRate":8000,"BitWidth":16,)"
    R"("ChannelCount":1}})";

// Codec, picture size, frame rate, sample rate and sample width all differ from the live
// description, so a playback frame labelled from the wrong one would be noticed.
const char* const kVodH264 =
    R"({"Channel":0,"FileID":1,"VideoEnable":true,"AudioEnable":true,"Video":{"Encoder":"H.264","Width":320,)"
    R"("Height":240,"FramerateNum":15,"FramerateDen":1},"Audio":{"Encoder":"G711A","SampleRate":16000,)"
    R"("BitWidth":8,"ChannelCount":1}})";

// Every record is marked as a key frame and has the same timestamp. Source 0 is the live stream;
// the playback tests build their records with source 2.
AvRecord record(int format, int channel, const std::string& payload, int source = 0) {
    AvRecord r;
    r.did = "cam-1";
    r.format = format;
    r.channel = channel;
    r.iframe = 1;
    r.timestamp = 1700000000123LL;
    r.source = source;
    r.payload = payload;
    return r;
}

// The fixture's device has a single channel, 0. Tests that need a second channel create a
// QorvDeviceImpl of their own and call its handlers directly, without the agent.
class IntakeTest : public CloudDeviceFixture {
protected:
    void SetUp() override {
        CloudDeviceFixture::SetUp();
        connectDevice();
    }
    AVPacketQueue* live() { return dev().getLiveAVQueue(0); }
    AVPacketQueue* vod() { return dev().getVodAVQueue(0); }
    // Frames take codec and format from the last description, so the push is settled before
    // returning and frames sent next find it in place.
    void describeLive(cloudtest::CloudLog& log, const std::string& text = kLiveH265) {
        a().pushDeviceCommand(sid_, kDid, kCmdLiveSdp, text);
        settle(log);
    }
    // Reads `count` live frames back through the reader the client uses.
    std::vector<QueuedFrame> readLive(int count) {
        EXPECT_TRUE(cloudtest::waitUntil([&] { return live()->size() >= count; }, 30000));
        std::vector<QueuedFrame> out;
        for (int i = 0; i < count; ++i) {
            AVPacket* packet = nullptr;
            // A failed read ends the loop early and gives a shorter list, so callers check the
            // size before they index into it.
            if (dev().readLiveFrame(0, 0, packet, 0) != Success || !packet) break;
            QueuedFrame f;
            // A packet is a header followed by the payload. The header is copied out because the
            // packet's data is a plain byte buffer, and its length field says how many payload
            // bytes follow.
            std::memcpy(&f.header, packet->data, sizeof f.header);
            f.data = QByteArray(reinterpret_cast<const char*>(packet->data) + WyvFrameHeaderSize, int(f.header.length));
            out.push_back(f);
            // The packet belongs to the reader's caller. The payload was copied into the
            // QByteArray above, so it can be freed here.
            wyvav_packet_free(&packet);
        }
        return out;
    }
};

TEST_F(IntakeTest, LiveVideoAndAudioReadBackWithTheirDescription) {
    cloudtest::CloudLog log;
    describeLive(log);
    // This makes channel 0 play at the fake agent, and pushForOpenChannels sends records of
    // playing channels only: of the four below, three go out.
    ASSERT_EQ(dev().enableMediaTransmit(0, 0, true), Success);
    auto video = fake_agent::h264Records(kDid, 0, 2, 320, 240, 25);
    auto audio = fake_agent::g711Records(kDid, 0, 1);
    // Channel 1 does not play at the fake: not pushed.
    ASSERT_EQ(a().pushForOpenChannels(sid_, {video[0], record(1, 1, "x"), audio[0], video[1]}), 3);
    const auto frames = readLive(3);
    ASSERT_EQ(frames.size(), 3u);

    EXPECT_EQ(frames[0].header.codec, 1);  // H.265 by the description, whatever the bytes
    EXPECT_EQ(frames[0].header.kind, 0u);
    // Size and rate come from the description too, 640 by 360, although the records were built
    // with 320 by 240.
    EXPECT_EQ(frames[0].header.field16, 640);
    EXPECT_EQ(frames[0].header.field20, 360);
    EXPECT_EQ(frames[0].header.field24, 25);
    EXPECT_EQ(frames[0].header.field28, 0);
    EXPECT_EQ(frames[0].header.timestamp, video[0].timestamp);
    EXPECT_EQ(frames[0].data.toStdString(), video[0].payload);
    EXPECT_EQ(frames[2].header.kind, 1u);  // not a key frame

    EXPECT_EQ(frames[1].header.kind, WyvMediaKindAudio);
    EXPECT_EQ(frames[1].header.codec, 4);
    // Audio uses the same header fields with another meaning: sample rate, bits per sample and
    // channel count stand where video has width, height and frame rate.
    EXPECT_EQ(frames[1].header.field16, 8000);
    EXPECT_EQ(frames[1].header.field20, 16);  // width code 1
    EXPECT_EQ(frames[1].header.field24, 1);
    EXPECT_EQ(frames[1].data.toStdString(), audio[0].payload);
}

TEST_F(IntakeTest, FormatsByTheAgentsNumbering) {
    cloudtest::CloudLog log;
    describeLive(log);
    // The slot is switched on directly, and pushAudioVideo does not look at open channels as
    // pushForOpenChannels does, so no command to the agent is needed.
    dev().setStreamEnabled(0, true);
    struct Row {
        int format;
        int expectKind;  // -1 dropped
    };
    // Formats 1, 2 and 20 are queued as video, 21 and 22 as audio. All others, zero and negative
    // numbers included, are dropped with a debug line.
    const Row rows[] = {{1, 0}, {2, 0}, {20, 0}, {3, -1}, {4, -1}, {21, 4}, {22, 4}, {101, -1}, {0, -1}, {-3, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        a().pushAudioVideo(sid_, record(row.format, 0, "frame"));
        // A dropped frame leaves nothing in the queue to wait for, so the push is settled before
        // the queue is looked at.
        settle(log);
        const auto got = cloudtest::drain(live());
        if (row.expectKind < 0) {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(log.count(QString("cam-1 --> live av_format %1 dropped").arg(row.format), Logger::Debug), 1);
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].header.kind, unsigned(row.expectKind));
        }
    }
}

TEST_F(IntakeTest, CodecsOfTheDescription) {
    cloudtest::CloudLog log;
    dev().setStreamEnabled(0, true);
    // Before any description: no usable codec, one line for the stream.
    for (int i = 0; i < 3; ++i) a().pushAudioVideo(sid_, record(1, 0, "v"));
    settle(log);
    EXPECT_TRUE(cloudtest::drain(live()).empty());
    EXPECT_EQ(log.count("cam-1 --> live video frames of ch 0 dropped: no usable codec (0)", Logger::Warning), 1);

    struct Row {
        const char* video;
        const char* audio;
        int bitWidth;
        int videoCodec, audioCodec, widthCode;
    };
    // A sample width of 8 gives code 0 and 32 gives code 2. The unusual 24 gives code 1, the same
    // as 16, so its frames report 16 bits.
    const Row rows[] = {{"H.264", "G711A", 8, 0, 3, 0}, {"H.265", "PCM", 32, 1, 5, 2}, {"H.264", "G711U", 24, 0, 4, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.audio);
        // The first arg call fills %1 and %2 together, the second fills %3. AudioEnable is the
        // number 1 here and true in the other descriptions; both switch the audio on.
        const QString text = QString(R"({"Channel":0,"Video":{"Encoder":"%1","Width":8,"Height":8,"FramerateNum":5,)"
                                     R"("FramerateDen":1},"AudioEnable":1,"Audio":{"Encoder":"%2","SampleRate":16000,)"
                                     R"("BitWidth":%3,"ChannelCount":2}})")
                                 .arg(row.video, row.audio)
                                 .arg(row.bitWidth);
        describeLive(log, text.toStdString());
        a().pushAudioVideo(sid_, record(1, 0, "v"));
        a().pushAudioVideo(sid_, record(21, 0, "a"));
        settle(log);
        const auto got = cloudtest::drain(live());
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].header.codec, row.videoCodec);
        EXPECT_EQ(got[1].header.codec, row.audioCodec);
        EXPECT_EQ(got[1].header.field20, wyvAudioBitsPerSample(row.widthCode));
        EXPECT_EQ(got[1].header.field24, 2);
    }
    // A description that does not parse changes nothing.
    EXPECT_NE(dev().handleLiveSdp("not json"), 0);
    a().pushAudioVideo(sid_, record(21, 0, "a"));
    settle(log);
    const auto got = cloudtest::drain(live());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header.codec, 4);
}

TEST_F(IntakeTest, DescriptionOfAnotherStreamSetsStreamZero) {
    const QByteArray text = R"({"Channel":1,"Stream":1,"Video":{"Encoder":"H.265","Width":64,"Height":48,)"
                            R"("FramerateNum":30,"FramerateDen":1},"AudioEnable":false})";
    auto device = QSharedPointer<QorvDeviceImpl>::create(2, 4);
    EXPECT_EQ(device->handleLiveSdp(text), 0);
    WyvVideoEncPara video;
    WyvAudioEncPara audio;
    ASSERT_EQ(device->getLiveCodecInfo(1, 0, video, audio), Success);
    EXPECT_EQ(video.codec, WyvCodecH265);
    EXPECT_EQ(video.width, 64);
    // Stream 1, the one the text names, has no codec; the description went to stream 0 of channel
    // 1 alone.
    ASSERT_EQ(device->getLiveCodecInfo(1, 1, video, audio), Success);
    EXPECT_EQ(video.codec, WyvCodecNone);
}

TEST_F(IntakeTest, BadRecordsAreDroppedWithALine) {
    cloudtest::CloudLog log;
    describeLive(log);
    dev().setStreamEnabled(0, true);
    struct Row {
        const char* name;
        std::string message;
        const char* line;
    };
    // The message is put together as text, since a record could not carry a channel given as a
    // string or as 1e300.
    auto av = [](const std::string& members) {
        return R"({"method":"AudioVideoCallback","body":{"did":"cam-1","source":0,)" + members + "}}";
    };
    // The huge payload is 24 << 20 = 25165824 Base64 characters, which would decode to 18874368
    // bytes. A channel that is text or does not fit an int is read as -1, so those rows expect the
    // same line as a real -1.
    const Row rows[] = {
        {"bad base64", av(R"("av_format":1,"av_channel":0,"payload":"*!*")"), "cam-1 --> live frame dropped: payload not Base64"},
        {"empty payload", av(R"("av_format":1,"av_channel":0,"payload":"")"), "cam-1 --> live frame dropped: empty payload"},
        {"no payload", av(R"("av_format":1,"av_channel":0)"), "cam-1 --> live frame dropped: empty payload"},
        {"huge payload", av(R"("av_format":1,"av_channel":0,"payload":")" + std::string(24 << 20, 'A') + "\""),
         "cam-1 --> live frame dropped: payload too large"},
        {"channel beyond", av(R"("av_format":1,"av_channel":1,"payload":"AAAA")"), "cam-1 --> invalid ch 1"},
        {"negative channel", av(R"("av_format":1,"av_channel":-1,"payload":"AAAA")"), "cam-1 --> invalid ch -1"},
        {"huge channel", av(R"("av_format":1,"av_channel":1e300,"payload":"AAAA")"), "cam-1 --> invalid ch -1"},
        {"channel as text", av(R"("av_format":1,"av_channel":"0","payload":"AAAA")"), "cam-1 --> invalid ch -1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Several rows expect the same line, so each counts in a log of its own.
        cloudtest::CloudLog rowLog;
        a().pushBinary(sid_, row.message);
        settle(rowLog);
        EXPECT_EQ(rowLog.count(row.line), 1);
        EXPECT_TRUE(cloudtest::drain(live()).empty());
    }
    // The socket and the device still work.
    a().pushAudioVideo(sid_, record(1, 0, "fine"));
    settle(log);
    EXPECT_EQ(cloudtest::drain(live()).size(), 1u);
}

// A frame for a slot that is off is normal and must not raise a warning or an error. The
// description is sent first so that a missing codec cannot be the reason for the drop.
TEST_F(IntakeTest, DisabledSlotDropsSilently) {
    cloudtest::CloudLog log;
    describeLive(log);
    a().pushAudioVideo(sid_, record(1, 0, "v"));
    a().pushAudioVideo(sid_, record(21, 0, "a"));
    settle(log);
    EXPECT_TRUE(cloudtest::drain(live()).empty());
    EXPECT_EQ(log.count("(qorvdvcip)", Logger::Warning), 0);
    EXPECT_EQ(log.count("(qorvdvcip)", Logger::Error), 0);
}

TEST_F(IntakeTest, PlaybackStartPlaysFromTheSeekTime) {
    cloudtest::CloudLog log;
    VodStartPara para;
    // Begin and seek differ on purpose: the play request must carry the seek time, 03:04:05.006,
    // and not midnight.
    para.begin = QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::LocalTime);
    para.seek = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
    unsigned handle = 77;
    ASSERT_EQ(dev().vodStart(0, para, handle), Success);
    EXPECT_EQ(handle, 77u);
    // The 17 digits are looked for in the raw body, because a JSON number read as a double is
    // exact only up to 2^53, about 9.0e15.
    EXPECT_NE(a().requests("connhistoryplay").back().body.find("\"start_time\":20240102030405006"), std::string::npos);
    // The default of -1 keeps a missing file_id apart from a real 0.
    EXPECT_EQ(lastSent("connhistoryplay").value("file_id").toInt(-1), 0);
    EXPECT_EQ(a().camera(kDid).lastPlayStart, 20240102030405006LL);
    EXPECT_TRUE(dev().getVodStreamEnabled(0));
    // A second start is answered on the device itself: it returns AlreadyDone and the agent still
    // has one request.
    EXPECT_EQ(dev().vodStart(0, para, handle), AlreadyDone);
    EXPECT_EQ(log.count("cam-1 --> vod already start", Logger::Warning), 1);
    EXPECT_EQ(a().requests("connhistoryplay").size(), 1u);

    // Frames of the playback stream reach the playback queue only.
    a().pushDeviceCommand(sid_, kDid, kCmdVodSdp, kVodH264);
    settle(log);
    VodSdp sdp;
    ASSERT_EQ(dev().getVodSdp(0, sdp), 0);
    EXPECT_EQ(sdp.fileId, 1);
    EXPECT_EQ(dev().getVodSdp(1, sdp), -1);
    // The last argument, 2, is the source. It sends these frames to the playback queue, where the
    // live test's records, built without it, go to the live queue.
    auto video = fake_agent::h264Records(kDid, 0, 2, 320, 240, 25, 2);
    auto audio = fake_agent::g711Records(kDid, 0, 1, 2);
    ASSERT_EQ(a().pushForOpenChannels(sid_, {video[0], audio[0], video[1]}), 3);
    ASSERT_TRUE(cloudtest::waitUntil([&] { return vod()->size() >= 3; }, 30000));
    EXPECT_EQ(live()->size(), 0);
    AVPacket* packet = nullptr;
    ASSERT_EQ(dev().vodReadFrame(0, packet, 0), Success);
    ASSERT_NE(packet, nullptr);
    WyvFrameHeader header;
    std::memcpy(&header, packet->data, sizeof header);
    wyvav_packet_free(&packet);
    EXPECT_EQ(header.codec, 0);
    EXPECT_EQ(header.field16, 320);
    // The rate is the 15 of the playback description, not the 25 the records were built with.
    EXPECT_EQ(header.field24, 15);
    const auto rest = cloudtest::drain(vod());
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].header.codec, 3);
    EXPECT_EQ(rest[0].header.field16, 16000);
    EXPECT_EQ(rest[0].header.field20, 8);  // width code 0

    // The end of the recording: one empty packet on the playing channel.
    a().pushDeviceCommand(sid_, kDid, kCmdVodEnd, "");
    settle(log);
    const auto end = cloudtest::drain(vod());
    ASSERT_EQ(end.size(), 1u);
    // A reader recognises the end by a packet with a header and no payload.
    EXPECT_EQ(end[0].header.length, 0u);

    ASSERT_EQ(dev().vodStop(0, handle), Success);
    // Stop and pause use the same route and differ in file_id: 0 stops, 1 pauses.
    EXPECT_EQ(lastSent("connhistorypause").value("file_id").toInt(-1), 0);
    EXPECT_EQ(dev().vodStop(0, handle), AlreadyDone);
    // Stopped: frames and the end are dropped, with a debug line only.
    a().pushAudioVideo(sid_, video[0]);
    a().pushDeviceCommand(sid_, kDid, kCmdVodEnd, "{}");
    settle(log);
    EXPECT_EQ(vod()->size(), 0);
    // Only the video frame writes this line; the end message, though it also arrives after the
    // stop, must not add an empty packet.
    EXPECT_EQ(log.count("invalid vod video data:[cam-1:0]", Logger::Debug), 1);
}

TEST_F(IntakeTest, PlaybackEndGoesToTheChannelItNames) {
    auto device = QSharedPointer<QorvDeviceImpl>::create(2, 2);
    device->setVodStreamEnabled(0, true);
    device->setVodStreamEnabled(1, true);
    device->handleVodEnd(R"({"Channel":1})");
    EXPECT_EQ(device->getVodAVQueue(0)->size(), 0);
    EXPECT_EQ(device->getVodAVQueue(1)->size(), 1);
    // Without a text the end goes to each channel that plays. Channel 1 already holds the packet
    // from the call before, so the sizes are 1 and 2.
    device->handleVodEnd();
    EXPECT_EQ(device->getVodAVQueue(0)->size(), 1);
    EXPECT_EQ(device->getVodAVQueue(1)->size(), 2);
    // A playback frame of a channel beyond the device.
    cloudtest::CloudLog log;
    WyvVideoFrame frame;
    // The device has channels 0 and 1, so 2 is the first number out of range.
    device->handleVodVideoData(2, &frame);
    EXPECT_EQ(log.count("vod video data invalid channel 2", Logger::Error), 1);
}

TEST_F(IntakeTest, PauseResumeSeekAndSpeed) {
    unsigned handle = 0;
    // Nothing plays yet, so pause, resume and seek have nothing to act on and return AlreadyDone
    // instead of an error.
    EXPECT_EQ(dev().vodPause(0, handle), AlreadyDone);
    EXPECT_EQ(dev().vodResume(0, handle), AlreadyDone);
    EXPECT_EQ(dev().vodSeek(0, handle, QDateTime::currentDateTime()), AlreadyDone);
    ASSERT_EQ(dev().vodStart(0, VodStartPara{}, handle), Success);
    a().clearRecords();

    EXPECT_EQ(dev().vodPause(0, handle), Success);
    EXPECT_EQ(lastSent("connhistorypause").value("file_id").toInt(), 1);
    EXPECT_EQ(dev().vodResume(0, handle), Success);
    // Resume sends a start time of 0 and so names no new position, where a seek sends the full
    // time.
    EXPECT_NE(a().requests("connhistoryplay").back().body.find("\"start_time\":0"), std::string::npos);

    a().clearRecords();
    const QDateTime to(QDate(2024, 1, 2), QTime(5, 6, 7, 8), Qt::LocalTime);
    EXPECT_EQ(dev().vodSeek(0, handle, to), Success);
    // A seek is two requests, and the order matters: the running playback is paused before the
    // play with the new time goes out.
    EXPECT_EQ(routes(), (std::vector<std::string>{"connhistorypause", "connhistoryplay"}));
    EXPECT_EQ(lastSent("connhistorypause").value("file_id").toInt(), 1);
    EXPECT_NE(a().requests("connhistoryplay").back().body.find("\"start_time\":20240102050607008"), std::string::npos);

    EXPECT_EQ(dev().vodSetSpeed(0, handle, 2), Success);
    const QJsonObject iot = lastSent("connexeciotcmd").value("iot_cmds").toObject();
    const QJsonObject cmd = iot.value("cmds").toArray()[0].toObject();
    EXPECT_EQ(cmd.value("cid").toInt(), 999999);
    // The speed command is wrapped several times: pbs is Base64 of a JSON object, whose Param is
    // again JSON, but kept as a string.
    const QJsonObject speed =
        QJsonDocument::fromJson(QByteArray::fromBase64(cmd.value("pbs").toString().toLatin1())).object();
    EXPECT_EQ(speed.value("Cmd").toInt(), 16777270);
    EXPECT_EQ(speed.value("Param").toString(), R"({"Speed":2})");
    // The inner and outer sequence numbers must agree. The defaults differ, -1 and -2, so two
    // missing values would not pass as equal.
    EXPECT_EQ(speed.value("Seq").toInt(-1), iot.value("seq").toInt(-2));

    // A failed pause before the seek keeps playing; a failed play stops.
    cloudtest::CloudLog log;
    a().scriptOnce("connhistorypause", cloudtest::scriptedResult(49));
    EXPECT_EQ(dev().vodSeek(0, handle, to), Failed);
    EXPECT_EQ(log.count("cam-1 --> vod pause error before play", Logger::Warning), 1);
    // The pause was refused, so the old playback goes on and the slot stays enabled.
    EXPECT_TRUE(dev().getVodStreamEnabled(0));
    a().scriptOnce("connhistoryplay", cloudtest::scriptedResult(49));
    EXPECT_EQ(dev().vodSeek(0, handle, to), Failed);
    EXPECT_EQ(log.count("cam-1 --> vod seek err 49", Logger::Error), 1);
    // Here the pause went through and the play failed, so nothing is playing any more and the slot
    // is switched off.
    EXPECT_FALSE(dev().getVodStreamEnabled(0));
}

TEST_F(IntakeTest, RefusedStartLeavesThePlaybackIdle) {
    a().scriptOnce("connhistoryplay", cloudtest::scriptedResult(49));
    cloudtest::CloudLog log;
    unsigned handle = 5;
    EXPECT_EQ(dev().vodStart(0, VodStartPara{}, handle), Failed);
    EXPECT_FALSE(dev().getVodStreamEnabled(0));
    EXPECT_EQ(log.count("cam-1 --> vod start 5 err 49", Logger::Error), 1);
    // Success, and not AlreadyDone, shows that the refused start left no trace; the scripted 49
    // applied to one request only.
    EXPECT_EQ(dev().vodStart(0, VodStartPara{}, handle), Success);
}

}  // namespace
