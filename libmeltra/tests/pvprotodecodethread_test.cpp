// The decode thread with real streams from tools/fake_media in device
// packets: the key-frame gate, decoder re-creation and its signal order,
// hardware-name changes, the two kinds of pause, stopping, the full queue,
// snapshots, RGB pictures at their viewers' size, PCM and G.711 sound, and
// broken headers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <tarvlog/captureappender.h>

extern "C" {
#include <libavutil/buffer.h>
}

#include "core_video/pvprotodecodethread.h"
#include "core_videobase/viewersizes.h"
#include "fake_media/media_check.h"
#include "support/decodesignals.h"
#include "support/framepackets.h"
#include "support/hwdevice.h"
#include "support/returnsintime.h"
#include "testsupport/wait.h"

namespace {

using fake_media::Bytes;
using fake_media::Rgb;
using fake_media::VideoCodec;
using meltra_test::DecodeEvent;
using meltra_test::DecodeSignals;
using meltra_test::PacketPtr;
using E = DecodeEvent;
using std::chrono::milliseconds;

// The log checks below search for this title, either inside a full line or, in the PCM test,
// alone, to show that nothing at all was logged about the stream.
const QString kTitle = QStringLiteral("10.0.0.5:0");

// A decode thread under test, stopped at the end.
// Counts the loop's paused turns, so a test can wait until a pause has taken hold.
class PauseWatchedThread : public PvProtoDecodeThread {
public:
    // The count is tested before the first wait, so a turn that ran before this call also
    // satisfies it. Call clearPausedTurns() ahead of the pause, or an older pause may answer.
    // After 30 seconds without enough turns it returns false.
    bool waitForPausedTurns(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return turns_ >= count; });
    }
    void clearPausedTurns() {
        std::lock_guard<std::mutex> lock(mutex_);
        turns_ = 0;
    }

protected:
    // Runs on the decode loop's side while the test waits on its own thread, so the count changes
    // under the mutex and the notify wakes the waiting test.
    void pausedTurn() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++turns_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int turns_ = 0;
};

// The member order matters: the recorder takes the thread's address, so the thread is built first
// and destroyed last. The destructor body stops decoding before either member goes, so the loop
// cannot signal a dead recorder or call pausedTurn() on a half-destroyed object.
struct Decoder {
    Decoder() : events(&thread) { thread.setDebugTitle(kTitle); }
    ~Decoder() { thread.stopDecode(); }
    // Pushes the half-open range from..to, so (video, 2, 10) sends packets 2 to 9. The queue takes
    // its own references, which lets a test push the same packets again.
    void push(const std::vector<PacketPtr>& packets, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) thread.pushPacket(packets[i].get());
    }
    PauseWatchedThread thread;
    DecodeSignals events;
};

// Copies the matching events in the order they arrived, so front() and back() are the earliest and
// latest of that type.
std::vector<DecodeEvent> ofType(const std::vector<DecodeEvent>& events, E::Type type) {
    std::vector<DecodeEvent> out;
    for (const DecodeEvent& e : events)
        if (e.type == type) out.push_back(e);
    return out;
}

// The header says A-law, so the frame must be made with G711Law::ALaw; the mu-law test builds its
// packets itself.
PacketPtr g711Packet(const Bytes& frame, int64_t ts) {
    return meltra_test::audioPacket(meltra_test::kHeaderG711A, frame, 8000, 1, 1, ts);
}

TEST(PvProtoDecodeThread, NothingDecodesBeforeTheFirstKeyFrameOfItsLife) {
    // Key frames fall at 0, 5 and 10, and picture i is stamped 1000 + 40 * i.
    const std::vector<Bytes> frames = fake_media::makeH264Frames(15, 64, 48, 5);
    const std::vector<PacketPtr> video = meltra_test::videoPackets(VideoCodec::H264, frames, 64, 48);
    const std::vector<Bytes> g711 = fake_media::makeG711Frames(3, 160, fake_media::G711Law::ALaw);
    Decoder d;
    d.thread.startDecode();
    // This sound is queued ahead of the video and must be lost, because no key frame has come yet.
    // Once the five pictures are out it has had its turn, so the AudioOK count of 0 below is
    // final.
    d.thread.pushPacket(g711Packet(g711[0], 1).get());
    // Packets 2, 3 and 4 come before a key frame and are dropped; 5 to 9 give the five pictures
    // waited for, the first stamped 1000 + 200 = 1200.
    d.push(video, 2, 10);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 5));
    std::vector<DecodeEvent> events = d.events.events();
    EXPECT_EQ(ofType(events, E::VideoOK).front().pts, 1000u + 5 * 40);
    EXPECT_EQ(d.events.count(E::AudioOK), 0);

    // Once the gate is open it stays open: after a restart, sound decodes at
    // once, without waiting for a key frame.
    ASSERT_TRUE(d.thread.stopDecode());
    // Without this the pictures of the first run would satisfy the waits of the second.
    d.events.clear();
    d.thread.startDecode();
    d.thread.pushPacket(g711Packet(g711[1], 2).get());
    ASSERT_TRUE(d.events.waitForCount(E::AudioOK, 1));
    EXPECT_EQ(d.events.count(E::AudioFormat), 1);
    // Video waits for a key frame to create its decoder again.
    d.push(video, 11, 12);
    // The key frame is sent after its successor on purpose. Had packet 11 been decoded, the first
    // picture would be stamped 1440 instead of 1400.
    d.push(video, 10, 11);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 1));
    EXPECT_EQ(ofType(d.events.events(), E::VideoOK).front().pts, 1000u + 10 * 40);
}

TEST(PvProtoDecodeThread, ASizeChangeAtAKeyFrameRecreatesTheDecoderInTheSignalOrder) {
    // Two distant colours show which half of the stream a picture came from, as the signal order
    // alone would not reveal an old picture sent after the change.
    const Rgb red{200, 30, 40}, blue{20, 40, 220};
    const std::vector<Bytes> frames =
        fake_media::makeSizeChange({VideoCodec::H265, 64, 48, 5, red}, 5, {VideoCodec::H265, 96, 64, 5, blue}, 5);
    ASSERT_EQ(frames.size(), 10u);
    std::vector<PacketPtr> packets;
    for (size_t i = 0; i < frames.size(); ++i)
        packets.push_back(meltra_test::videoPacket(VideoCodec::H265, frames[i], i < 5 ? 64 : 96, i < 5 ? 48 : 64, i));
    Decoder d;
    // The colour checks at the end read the RGB copy of a picture, which is not made by default.
    d.thread.setRgbOutput(true);
    d.thread.startDecode();
    d.push(packets, 0, 10);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 10));
    const std::vector<DecodeEvent> events = d.events.events();
    std::vector<E::Type> types;
    for (const DecodeEvent& e : events) types.push_back(e.type);
    // Indexes used below: 0 to 2 announce the first decoder, 3 to 7 are its pictures, 8 is its
    // end, 9 to 11 announce the second and 12 to 16 are its pictures. The old decoder delivers all
    // five pictures before it is destroyed.
    const std::vector<E::Type> wanted = {
        E::UpdateCodecRender, E::RenderStart, E::SizeChanged, E::VideoOK, E::VideoOK, E::VideoOK, E::VideoOK,
        E::VideoOK, E::DecoderDestroyed, E::UpdateCodecRender, E::RenderStart, E::SizeChanged, E::VideoOK,
        E::VideoOK, E::VideoOK, E::VideoOK, E::VideoOK};
    ASSERT_EQ(types, wanted);
    EXPECT_EQ(events[0].codec, "H265");
    EXPECT_EQ(events[0].width, 64);
    EXPECT_EQ(events[2].width, 64);
    // The flag marks the first picture of a new decoder and is down again on the next one; events
    // 12 and 13 repeat this for the second decoder.
    EXPECT_TRUE(events[3].codecChanged);
    EXPECT_FALSE(events[4].codecChanged);
    EXPECT_EQ(events[9].codec, "H265");
    EXPECT_EQ(events[9].width, 96);
    EXPECT_EQ(events[9].height, 64);
    EXPECT_EQ(events[11].width, 96);
    EXPECT_EQ(events[11].height, 64);
    // A pause must separate the end of the old decoder from the announcement of the new one.
    // duration_cast cuts the fraction off, so 99.9 ms counts as 99 and still passes.
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(events[9].at - events[8].at).count(), 99);
    EXPECT_TRUE(events[12].codecChanged);
    EXPECT_EQ(events[12].width, 96);
    EXPECT_FALSE(events[13].codecChanged);
    // The colour passes through lossy coding and a YUV conversion, so it is compared within 3
    // steps rather than exactly.
    EXPECT_NEAR(events[16].centre[2], blue.b, 3);
    EXPECT_NEAR(events[7].centre[0], red.r, 3);
}

TEST(PvProtoDecodeThread, AHardwareNameChangeActsAtTheNextKeyFrame) {
    const std::vector<Bytes> frames = fake_media::makeH264Frames(10, 64, 48, 5);
    const std::vector<PacketPtr> packets = meltra_test::videoPackets(VideoCodec::H264, frames, 64, 48);
    ScopedLogCapture log({"meltr"});
    Decoder d;
    d.thread.startDecode();
    d.push(packets, 0, 3);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 3));
    // Set after picture 2, in the middle of a key-frame group. Packets 3 and 4 still go through
    // the old decoder, and the change waits for key frame 5.
    d.thread.setDecodeHardware("dxva2");
    d.push(packets, 3, 10);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 10));
    const std::vector<DecodeEvent> pictures = ofType(d.events.events(), E::VideoOK);
    // Pictures 0 to 4 must have the flag down and 5 to 9 up. It follows the chosen name and not
    // the success of the hardware, since it is expected even where no device opens.
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].hardwareColumn, i >= 5) << "picture " << i;
    EXPECT_TRUE(pictures[5].codecChanged);
    EXPECT_EQ(d.events.count(E::DecoderDestroyed), 1);
    // The ten pictures arrive on either kind of machine, so a device that cannot be opened costs
    // one error line and not the stream.
    if (!meltra_test::vaapiDeviceOpens()) {
        EXPECT_EQ(log->count("(ffpg) av_hwdevice_ctx_create failed with", Logger::Error), 1);
    }
}

TEST(PvProtoDecodeThread, APauseThatClosesTheDecoderAnnouncesItAgainAtTheNextKeyFrame) {
    const std::vector<Bytes> frames = fake_media::makeH264Frames(10, 64, 48, 5);
    const std::vector<PacketPtr> packets = meltra_test::videoPackets(VideoCodec::H264, frames, 64, 48);
    ScopedLogCapture log({"meltr"});
    Decoder d;
    d.thread.startDecode();
    d.push(packets, 0, 5);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 5));
    d.events.clear();
    // The second argument asks the loop to close its decoder. The false returned here does not
    // mean that the pause failed, as the next check shows.
    EXPECT_FALSE(d.thread.pauseDecode(true, true));
    EXPECT_TRUE(d.thread.isDecodePaused());
    // The paused loop lets its decoder go.
    ostrel::testsupport::waitUntil([&] { return log->count("(ffpg) destroy video decoder") > 0; }, std::chrono::seconds(30));
    // The wait's own result is ignored because this check covers it: a timeout leaves 0, a double
    // close gives 2. The close must be seen before resuming, or the loop might never take a paused
    // turn and would keep its decoder.
    ASSERT_EQ(log->count("(ffpg) destroy video decoder"), 1);
    EXPECT_TRUE(d.thread.resumeDecode());
    // Packet 5 is a key frame, so the decoder can be created again at once and all five packets
    // give pictures.
    d.push(packets, 5, 10);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 5));
    // The events were cleared before the pause, yet DecoderDestroyed is absent: closing through a
    // pause shows in the log, not as a signal. SizeChanged is absent too, as the stream is still
    // 64x48.
    const std::vector<E::Type> wanted = {E::UpdateCodecRender, E::RenderStart, E::VideoOK, E::VideoOK,
                                         E::VideoOK,         E::VideoOK,      E::VideoOK};
    EXPECT_EQ(d.events.types(), wanted);
    EXPECT_TRUE(ofType(d.events.events(), E::VideoOK).front().codecChanged);
}

TEST(PvProtoDecodeThread, APauseThatKeepsTheDecoderResendsTheRenderSignals) {
    const std::vector<Bytes> frames = fake_media::makeH264Frames(10, 64, 48, 5);
    const std::vector<PacketPtr> packets = meltra_test::videoPackets(VideoCodec::H264, frames, 64, 48);
    ScopedLogCapture log({"meltr"});
    Decoder d;
    d.thread.startDecode();
    d.push(packets, 0, 5);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 5));
    d.events.clear();
    // Has to come before the pause. Cleared afterwards, it could wipe out the very turn the test
    // is about to wait for.
    d.thread.clearPausedTurns();
    d.thread.pauseDecode(true, false);
    d.thread.pushPacket(nullptr);  // wakes the pop, so the next turn is a paused one
    // Pausing and resuming in quick succession could pass unnoticed by the loop, and then no
    // render signals would be sent again.
    ASSERT_TRUE(d.thread.waitForPausedTurns(1));
    d.thread.resumeDecode();
    d.push(packets, 5, 10);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 5));
    const std::vector<E::Type> wanted = {E::UpdateCodecRender, E::RenderStart, E::VideoOK, E::VideoOK,
                                         E::VideoOK,         E::VideoOK,      E::VideoOK};
    EXPECT_EQ(d.events.types(), wanted);
    // This is where the two pauses differ: the signals are the same, but the pictures still come
    // from the old decoder, so the flag stays down and no destroy line is logged.
    EXPECT_FALSE(ofType(d.events.events(), E::VideoOK).front().codecChanged);
    EXPECT_EQ(log->count("(ffpg) destroy video decoder"), 0);
}

TEST(PvProtoDecodeThread, StopOnAnEmptyQueueReturnsPromptly) {
    Decoder d;
    // Stopping a thread that was never started reports false and does no harm to the later start.
    EXPECT_FALSE(d.thread.stopDecode());
    d.thread.setPopTimeout(meltra_test::kHourMs);  // the pop waits an hour: only the wake-up entry ends it
    d.thread.startDecode();
    ASSERT_TRUE(d.thread.isRunning());
    ScopedLogCapture log({"meltr"});
    bool stopped = false;
    // The call waits for the thread to end, so it runs under a time limit; a lost wake-up then
    // fails the test instead of holding it for the hour set above.
    ASSERT_TRUE(meltra_test::returnsInTime([&] { stopped = d.thread.stopDecode(); }));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(d.thread.isRunning());
    EXPECT_EQ(log->count("(pvprodcthr) 10.0.0.5:0 --> exit decode thread", Logger::Info), 1);
}

TEST(PvProtoDecodeThread, TheQueueTakesReferencesAndDropsThe151stPacket) {
    const std::vector<Bytes> frames = fake_media::makeH264Frames(1, 64, 48);
    const PacketPtr packet = meltra_test::videoPacket(VideoCodec::H264, frames[0], 64, 48, 1);
    ScopedLogCapture log({"meltr"});
    {
        // The thread is never started, so nothing leaves the queue and the reference counts below
        // are exact.
        PvProtoDecodeThread thread;
        thread.setDebugTitle(kTitle);
        for (int i = 0; i < PvProtoDecodeThread::kQueueCapacity; ++i) thread.pushPacket(packet.get());
        // One reference is the test's own and the queue holds one for each push. The packet data
        // is shared, not copied.
        EXPECT_EQ(av_buffer_get_ref_count(packet->buf), 1 + PvProtoDecodeThread::kQueueCapacity);
        EXPECT_EQ(log->count("decode queue is full"), 0);
        thread.pushPacket(packet.get());
        EXPECT_EQ(log->count("(pvprodcthr) 10.0.0.5:0 --> decode queue is full", Logger::Warning), 1);
        // The refused packet must leave no reference behind, otherwise a full queue would leak one
        // buffer reference per push.
        EXPECT_EQ(av_buffer_get_ref_count(packet->buf), 1 + PvProtoDecodeThread::kQueueCapacity);
        // Back-pressure refuses packet after packet; the line is not repeated
        // for each of them.
        for (int i = 0; i < 500; ++i) thread.pushPacket(packet.get());
        EXPECT_EQ(log->count("decode queue is full"), 1);
        EXPECT_EQ(av_buffer_get_ref_count(packet->buf), 1 + PvProtoDecodeThread::kQueueCapacity);
    }
    // The thread freed its references; the caller's packet is whole.
    EXPECT_EQ(av_buffer_get_ref_count(packet->buf), 1);
    // Cutting off the 48 header bytes and the last 8 bytes leaves the bare H.264 frame. That it
    // still decodes to one picture shows the queue did not alter the shared bytes.
    EXPECT_EQ(fake_media::decodeH264Pictures({Bytes(packet->data + 48, packet->data + packet->size - 8)}), 1);
}

TEST(PvProtoDecodeThread, ASnapshotIsServedByTheNextPictureEvenWithRgbOff) {
    const Rgb colour{40, 200, 120};
    const std::vector<Bytes> frames = fake_media::makeVideoFrames({VideoCodec::H264, 64, 48, 10, colour}, 6);
    const std::vector<PacketPtr> packets = meltra_test::videoPackets(VideoCodec::H264, frames, 64, 48);
    Decoder d;
    d.thread.startDecode();
    d.push(packets, 0, 3);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 3));
    d.events.clear();
    // All three earlier pictures are already out, so the request cannot be taken by one of them
    // and must be served by packet 3.
    d.thread.requestSnap();
    d.push(packets, 3, 5);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 2));
    const std::vector<DecodeEvent> events = d.events.events();
    // One request gives one Snap, sent just ahead of the picture it was taken from. That picture
    // carries the RGB copy made for it, and the next has none again.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, E::Snap);
    EXPECT_EQ(events[0].width, 64);
    EXPECT_NEAR(events[0].centre[1], colour.g, 3);
    EXPECT_EQ(events[1].type, E::VideoOK);
    EXPECT_TRUE(events[1].hasRgb);
    EXPECT_FALSE(events[2].hasRgb);
    // With RGB output on, every picture carries its RGB copy.
    d.thread.setRgbOutput(true);
    d.push(packets, 5, 6);
    // Two pictures have arrived since the events were cleared, so the third is the one pushed
    // after RGB output was switched on.
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 3));
    EXPECT_TRUE(ofType(d.events.events(), E::VideoOK).back().hasRgb);
}

TEST(PvProtoDecodeThread, PcmPassesThroughAndG711Decodes) {
    const std::vector<Bytes> frames = fake_media::makeH264Frames(1, 64, 48);
    const std::vector<Bytes> pcm = fake_media::makePcmFrames(4, 160);
    const std::vector<Bytes> g711 = fake_media::makeG711Frames(2, 160, fake_media::G711Law::MuLaw);
    ScopedLogCapture log({"meltr"});
    Decoder d;
    d.thread.startDecode();
    // The key frame opens the gate for sound. There is no need to wait for its picture, because
    // the queue keeps the order.
    d.thread.pushPacket(meltra_test::videoPacket(VideoCodec::H264, frames[0], 64, 48, 1).get());
    for (size_t i = 0; i < pcm.size(); ++i)
        d.thread.pushPacket(meltra_test::audioPacket(meltra_test::kHeaderPcm, pcm[i], 8000, 1, 1, 10 + i).get());
    ASSERT_TRUE(d.events.waitForCount(E::AudioOK, 4));
    std::vector<DecodeEvent> events = d.events.events();
    const std::vector<DecodeEvent> formats = ofType(events, E::AudioFormat);
    // Four blocks with the same format announce it once, so the signal marks a change and not a
    // block.
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].sampleRate, 8000);
    EXPECT_EQ(formats[0].channels, 1);
    EXPECT_EQ(formats[0].sampleSize, 16);
    const std::vector<DecodeEvent> blocks = ofType(events, E::AudioOK);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].audio, pcm[i]);
        EXPECT_EQ(blocks[i].pts, 10 + i);
    }
    // The wait above ensures that all four blocks have been handled, so a complaint about them
    // would be in the log by now.
    EXPECT_EQ(log->count(kTitle), 0);

    for (size_t i = 0; i < g711.size(); ++i)
        d.thread.pushPacket(meltra_test::audioPacket(meltra_test::kHeaderG711U, g711[i], 8000, 1, 1, 20 + i).get());
    ASSERT_TRUE(d.events.waitForCount(E::AudioOK, 6));
    events = d.events.events();
    // Rate and channels are the same as before, but going from PCM to G.711 announces the format
    // again, and the second G.711 block adds nothing.
    EXPECT_EQ(ofType(events, E::AudioFormat).size(), 2u);
    const std::vector<int16_t> wanted = fake_media::decodeG711(g711[1], fake_media::G711Law::MuLaw);
    const std::vector<uint8_t> got = ofType(events, E::AudioOK).back().audio;
    // Decoded samples are 16 bits wide, so 160 of them make 320 bytes, compared here byte for byte
    // in the machine's own order.
    ASSERT_EQ(got.size(), wanted.size() * 2);
    EXPECT_EQ(std::memcmp(got.data(), wanted.data(), got.size()), 0);
}

TEST(PvProtoDecodeThread, BrokenHeadersAreDroppedWithOneLineAndTheNextPacketDecodes) {
    // Packet 0 is the sole key frame. If a broken packet made the thread drop its decoder, no
    // later packet could start it again and the waits below would fail.
    const std::vector<Bytes> frames = fake_media::makeH264Frames(12, 64, 48, 12);
    const std::vector<PacketPtr> packets = meltra_test::videoPackets(VideoCodec::H264, frames, 64, 48);
    WyvFrameHeader video;
    std::memcpy(&video, packets[1]->data, sizeof video);
    // A sound header built on the video one. The rows below show how its fields are read: field16
    // is the sample rate and field24 the channel count.
    WyvFrameHeader audio = video;
    audio.kind = 4;
    audio.codec = 3;
    audio.field16 = 8000;
    audio.field20 = 16;
    audio.field24 = 1;
    // Takes the header by value, so a row spoils its own copy and the two templates stay valid for
    // the following rows.
    auto with = [](WyvFrameHeader h, auto change) {
        change(h);
        return h;
    };
    struct Row {
        const char* name;
        PacketPtr packet;
        const char* line;  // empty: a fault kind already reported on this stream
    };
    // As long as the header claims, so that in the rows using it unchanged the altered field is
    // the one fault. The third row passes 100 as well, which makes the packet shorter than its
    // header says.
    const Bytes payload(video.length, 0x55);
    // The order matters where a line is empty: the kind -1 row is silent because kind 5 was
    // reported before it, and 1000 channels because 0 channels was. 0xFFFFFFFF is -1 in the
    // unsigned field.
    Row rows[] = {
        {"kind 5", meltra_test::headerPacket(with(video, [](auto& h) { h.kind = 5; }), payload), "unknown frame kind 5"},
        {"kind -1", meltra_test::headerPacket(with(video, [](auto& h) { h.kind = 0xFFFFFFFFu; }), payload), ""},
        {"length above the packet", meltra_test::headerPacket(video, payload, 100),
         "beyond the packet of 100 bytes"},
        {"under 48 bytes", meltra_test::headerPacket(video, {}, 20), "20 bytes hold no frame header"},
        {"length 0", meltra_test::headerPacket(with(video, [](auto& h) { h.length = 0; }), {}), "empty payload"},
        {"video codec 7", meltra_test::headerPacket(with(video, [](auto& h) { h.codec = 7; }), payload),
         "unknown video codec 7"},
        {"audio codec 1", meltra_test::headerPacket(with(audio, [](auto& h) { h.codec = 1; }), payload),
         "unknown audio codec 1"},
        {"channels 0", meltra_test::headerPacket(with(audio, [](auto& h) { h.field24 = 0; }), payload),
         "audio channels 0"},
        {"channels 1000", meltra_test::headerPacket(with(audio, [](auto& h) { h.field24 = 1000; }), payload), ""},
        {"rate 0", meltra_test::headerPacket(with(audio, [](auto& h) { h.field16 = 0; }), payload),
         "audio sample rate 0"},
    };
    ScopedLogCapture log({"meltr"});
    Decoder d;
    d.thread.startDecode();
    // Opens the gate first; otherwise the broken packets could be lost for want of a key frame
    // instead of for their headers.
    d.push(packets, 0, 1);
    ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 1));
    int lines = 0;
    // Doubles as the index of the next good packet: with one picture out, packets[1] is sent and
    // the wait is for a count of 2.
    int pictures = 1;
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        d.thread.pushPacket(row.packet.get());
        d.thread.pushPacket(packets[size_t(pictures)].get());
        ++pictures;
        // The good packet stands behind the broken one in the queue, so once its picture is out
        // the broken one has been dealt with and the log can be read.
        ASSERT_TRUE(d.events.waitForCount(E::VideoOK, pictures));
        // Tests the first character, which is the terminator for an empty text. Eight of the ten
        // rows add a line, and the other two must leave the total as it was.
        if (*row.line) {
            ++lines;
            EXPECT_EQ(log->count(QString("(pvprodcthr) 10.0.0.5:0 --> drop packet: "), Logger::Warning), lines);
            EXPECT_EQ(log->count(row.line), 1);
        } else {
            EXPECT_EQ(log->count("drop packet"), lines);
        }
    }
    EXPECT_EQ(d.events.count(E::AudioOK), 0);
    EXPECT_EQ(d.events.count(E::AudioFormat), 0);
}

// With RGB output on, pictures are converted at the size their viewers draw
// them at (never above the stream's own), into images that own their pixels
// past the decoder's end; a snapshot still comes at full size.
TEST(PvProtoDecodeThread, RgbPicturesComeAtTheViewersSizeAndOwnTheirPixels) {
    const Rgb colour{200, 60, 30};
    const std::vector<Bytes> frames = fake_media::makeVideoFrames({VideoCodec::H264, 64, 48, 4, colour}, 4);
    const std::vector<PacketPtr> packets = meltra_test::videoPackets(VideoCodec::H264, frames, 64, 48);
    ASSERT_EQ(packets.size(), 4u);
    const int a = 0, b = 0;  // two viewers, told apart by address
    struct Case {
        const char* name;
        QSize first, second;  // null: the viewer is gone
        QSize wanted;
    };
    // The sides are chosen separately, so the shape may change: 32x24 and 20x30 give 32x30. With
    // 200x20 the larger sides are 200x24, and the width is then cut to the stream's 64.
    const Case cases[] = {
        {"no viewer: full size", QSize(), QSize(), QSize(64, 48)},
        {"one viewer", QSize(32, 24), QSize(), QSize(32, 24)},
        {"the larger of each side", QSize(32, 24), QSize(20, 30), QSize(32, 30)},
        {"one viewer wants it whole", QSize(32, 24), QSize(0, 0), QSize(64, 48)},
        {"never above the stream's size", QSize(32, 24), QSize(200, 20), QSize(64, 24)},
    };
    // Outlives the decoder on purpose, so the colours can be read after it is gone. Inside the
    // block the slot fills it under the mutex; after the block no other thread is left.
    std::vector<QImage> kept;
    {
        // Declared before the decoder: its thread may still deliver while
        // the block ends, until the decoder is gone.
        std::mutex mutex;
        std::vector<QSize> delivered;
        bool owned = true;
        ViewerSizes sizes;
        Decoder d;
        // The direct connection runs the slot on the emitting thread, while the RGB record and the
        // painted picture still belong to this signal. Results reach the test through the mutex.
        QObject::connect(
            &d.thread, &PvProtoDecodeThread::sig_decodeVideoOK, &d.thread,
            [&](yuv_frame_s*, rgb_frame_s* rgb, bool) {
                std::lock_guard<std::mutex> lock(mutex);
                const QImage& painted = d.thread.paintedPicture();
                // Compares addresses, not contents: the record must point into the painted image
                // itself. One mismatch keeps the flag false for the rest of the test.
                owned = owned && !painted.isNull() && painted.constBits() == rgb->data;
                delivered.emplace_back(rgb->width, rgb->height);
                kept.push_back(painted);
            },
            Qt::DirectConnection);
        // Takes the lock afresh for each look and frees it in between, so the slot can deliver
        // while the test waits. The caller must not hold the mutex, or the wait would deadlock.
        const auto deliveredCount = [&](std::size_t count) {
            return ostrel::testsupport::waitUntil([&] {
                std::lock_guard<std::mutex> lock(mutex);
                return delivered.size() >= count;
            });
        };
        d.thread.setViewerSizes(&sizes);
        d.thread.setRgbOutput(true);
        d.thread.startDecode();
        // Runs on across the cases, since the delivered list is not cleared: the first case waits
        // for 2, the fifth for 10.
        int pictures = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A default QSize is -1 by -1 and not valid, so it removes the viewer. QSize(0, 0) is
            // valid and is set, and it asks for the whole picture.
            if (c.first.isValid()) sizes.set(&a, c.first);
            else sizes.remove(&a);
            if (c.second.isValid()) sizes.set(&b, c.second);
            else sizes.remove(&b);
            // Starts again at the key frame, so the same two packets serve all cases. The pictures
            // of the case before have arrived by now, so both new ones see the new sizes.
            d.push(packets, 0, 2);
            pictures += 2;
            // The recorder hears each picture before this test's own slot does.
            ASSERT_TRUE(deliveredCount(std::size_t(pictures)));
            // Locked after the wait, which takes the same mutex, and released at the end of the
            // turn, before the next case pushes.
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(delivered.back(), c.wanted);
            EXPECT_EQ(kept.back().size(), c.wanted);
        }
        d.events.clear();
        sizes.set(&a, QSize(32, 24));
        sizes.remove(&b);
        d.thread.requestSnap();
        d.push(packets, 0, 1);
        ASSERT_TRUE(d.events.waitForCount(E::VideoOK, 1));
        ASSERT_TRUE(deliveredCount(std::size_t(pictures) + 1));
        const std::vector<DecodeEvent> snaps = ofType(d.events.events(), E::Snap);
        ASSERT_EQ(snaps.size(), 1u);
        // The same picture leaves in two sizes: the snapshot at 64x48 and, checked below, the one
        // for the viewer at 32x24.
        EXPECT_EQ(snaps[0].width, 64);
        EXPECT_EQ(snaps[0].height, 48);
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(delivered.back(), QSize(32, 24));
        EXPECT_TRUE(owned) << "the RGB record describes the painted picture";
    }
    // The decoder is gone; the pictures it handed out keep their colour.
    ASSERT_FALSE(kept.empty());
    // An image that merely pointed into the decoder's buffers would read freed memory here. The
    // centre is taken from each image's own size, as the sizes differ between cases.
    for (const QImage& picture : kept) {
        const QColor got = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        EXPECT_NEAR(got.red(), colour.r, 6);
        EXPECT_NEAR(got.green(), colour.g, 6);
        EXPECT_NEAR(got.blue(), colour.b, 6);
    }
}

}  // namespace
