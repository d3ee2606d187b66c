// The device-packet MP4 writer over real streams of tools/fake_media, every
// file read back with the MP4 checker: streams and their parameters, packet
// counts, stamps, fragments, refused sound, bad headers, failed opens, the
// queue and its back-pressure, stop and close, and a writer killed mid-file.
#include <gtest/gtest.h>

#include <QFile>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <tarvlog/captureappender.h>

extern "C" {
#include <libavutil/buffer.h>
}

#include "core_videosave/pvprotosavemp4.h"
#include "fake_media/mp4_check.h"
#include "support/qtmessagecapture.h"
#include "support/recordings.h"
#include "support/returnsintime.h"
#include "support/testapplication.h"
#include "testsupport/wait.h"

namespace {

using fake_media::Mp4Report;
using fake_media::VideoCodec;
using meltra_test::AvStream;
using meltra_test::AvStreamSpec;
using meltra_test::PacketPtr;
using meltra_test::RecordFolder;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using meltra_test::kHourMs;

// Opens, feeds every packet and stops.
Mp4Report record(const QString& file, const AvStream& stream, WyvAudioEncPara audio, WyvVideoEncPara video) {
    PvProtoSaveMp4 writer;
    writer.setPara(video, audio);
    // One tick is one millisecond, the unit of the stamps the packet headers carry.
    writer.setTimebase(AVRational{1, 1000});
    writer.open(file);
    // An ASSERT would not compile in a function that returns a value, so a failed open is recorded
    // here and the feeding still goes on.
    EXPECT_TRUE(writer.getIsOpen());
    meltra_test::feedAll(writer, stream.packets);
    // stop writes out what is still queued before it returns. Reading the file before this call
    // could miss its last packets.
    writer.stop();
    // Each test that checks decodedPictures reads its file with true; the reads that need just
    // packet or box counts leave the argument out.
    return fake_media::checkMp4(file.toStdString(), true);
}

using GatedWriter = meltra_test::Gated<PvProtoSaveMp4>;

// Every row feeds the same 60 pictures with another video or sound codec. Whatever the sound came
// in as, it must leave as one mono AAC track at 8000 Hz, while the video codec stays the one fed.
TEST(PvProtoSaveMp4, VideoAndG711BecomeAFragmentedFileOfTheGivenStreams) {
    struct Row {
        const char* name;
        VideoCodec codec;
        int audioCodec;
        const char* codecName;
    };
    // FFmpeg's name for H.265 is "hevc", so that is what the checker reports for the third row.
    const Row rows[] = {
        {"H.264 + G.711 A-law", VideoCodec::H264, meltra_test::kHeaderG711A, "h264"},
        {"H.264 + G.711 mu-law", VideoCodec::H264, meltra_test::kHeaderG711U, "h264"},
        {"H.265 + G.711 A-law", VideoCodec::H265, meltra_test::kHeaderG711A, "hevc"},
        {"H.264 + PCM", VideoCodec::H264, meltra_test::kHeaderPcm, "h264"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordFolder folder;
        AvStreamSpec spec;
        spec.codec = row.codec;
        spec.width = 192;
        spec.height = 108;
        spec.frames = 60;
        spec.audioCodec = row.audioCodec;
        spec.start = 1700000000000;  // a camera's clock: ms since the epoch
        const AvStream stream = meltra_test::makeAvStream(spec);
        // Pins one packet per frame in the input, so that a count other than 60 further down is
        // the writer's doing and not the generator's.
        ASSERT_EQ(stream.videoPackets, 60);
        const Mp4Report r = record(folder.file("a.mp4"), stream, meltra_test::audioParaOf(spec),
                                   meltra_test::videoParaOf(spec));
        ASSERT_TRUE(r.opened) << r.error;
        EXPECT_TRUE(r.readToEnd) << r.error;
        // Has to stop the test on failure, as the pointers from video() and audio() are
        // dereferenced below.
        ASSERT_EQ(r.streams.size(), 2u) << meltra_test::describe(r);
        const fake_media::StreamReport& v = *r.video();
        EXPECT_EQ(v.codec, row.codecName);
        EXPECT_EQ(v.width, 192);
        EXPECT_EQ(v.height, 108);
        EXPECT_EQ(v.packets, 60);
        EXPECT_EQ(v.decodedPictures, 60);
        EXPECT_TRUE(v.startsWithKey);
        EXPECT_TRUE(v.dtsIncreasing);
        // The stamps fed in start at 1700000000000, so a first pts of 0 shows that the writer
        // takes the stream's start off each stamp.
        EXPECT_EQ(v.ptsMs.front(), 0);
        // Frames lie 40 ms apart and the first is at 0, so the 60th is at 59 * 40 = 2360 ms.
        EXPECT_EQ(v.ptsMs.back(), 59 * 40);
        const fake_media::StreamReport& a = *r.audio();
        EXPECT_EQ(a.codec, "aac");
        EXPECT_EQ(a.channels, 1);
        EXPECT_EQ(a.layout, "mono");
        EXPECT_EQ(a.sampleRate, 8000);
        // The expected count is worked out from the sound that was fed. The next check keeps the
        // equality from passing on a stream with next to no sound, where both sides could be 0.
        EXPECT_EQ(a.packets, meltra_test::aacFramesOf(stream.audio, row.audioCodec));
        EXPECT_GT(a.packets, 10);
        EXPECT_TRUE(a.dtsIncreasing);
        EXPECT_EQ(r.startTimeMs, 0);
        EXPECT_GE(r.moofBoxes, 3);  // a fragment per key frame (0, 25, 50)
        EXPECT_TRUE(r.hasMoov);
    }
}

TEST(PvProtoSaveMp4, AFragmentEndsAfterEvery50VideoPackets) {
    // One key frame only, so the count alone cuts fragments; sound packets
    // in between are not counted. The delayed index goes out at the first
    // cut, whose packets then open the first fragment.
    struct Row {
        int frames, moofs;
    };
    // With 49 frames no cut happens and the close writes the one fragment. With 149, the cut at 50
    // writes the index, the cut at 100 ends the first fragment and the close writes the last 49
    // packets: 2. With 151, the cut at 150 adds one more and the close writes the single packet
    // left: 3.
    for (Row row : {Row{49, 1}, Row{149, 2}, Row{151, 3}}) {
        SCOPED_TRACE(row.frames);
        RecordFolder folder;
        AvStreamSpec spec;
        spec.frames = row.frames;
        // Longer than any row's stream, so frame 0 is the sole key frame and no later one can
        // start a fragment.
        spec.gop = 1000;
        const AvStream stream = meltra_test::makeAvStream(spec);
        const Mp4Report r =
            record(folder.file("f.mp4"), stream, meltra_test::audioParaOf(spec), meltra_test::videoParaOf(spec));
        ASSERT_TRUE(r.opened) << r.error;
        EXPECT_EQ(r.moofBoxes, row.moofs);
        EXPECT_EQ(r.video()->packets, row.frames);
    }
    // A key frame as the 50th packet starts the next fragment instead of
    // ending one of its own, which would leave its picture no duration.
    RecordFolder folder;
    AvStreamSpec spec;
    spec.frames = 120;
    // Key frames fall on frames 0, 49 and 98. Frame 49 is the 50th packet, so both reasons for a
    // cut meet on it.
    spec.gop = 49;
    const AvStream stream = meltra_test::makeAvStream(spec);
    const Mp4Report r = record(folder.file("k.mp4"), stream, meltra_test::audioParaOf(spec), meltra_test::videoParaOf(spec));
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.video()->packets, 120);
    EXPECT_TRUE(r.video()->dtsIncreasing);
    // All 120 pictures must still decode, the key frame at the contested cut included.
    EXPECT_EQ(r.video()->decodedPictures, 120);
}

TEST(PvProtoSaveMp4, AnAllZeroAudioRecordGivesAVideoOnlyFileAndRefusesSound) {
    RecordFolder folder;
    AvStreamSpec spec;
    spec.frames = 10;
    const AvStream stream = meltra_test::makeAvStream(spec);
    ScopedLogCapture log({"meltr"});
    const QString file = folder.file("v.mp4");
    // The stream still carries its sound packets. Only the record given to setPara is all zero, so
    // the writer meets packets it has no stream for.
    const Mp4Report r = record(file, stream, WyvAudioEncPara{WyvCodecNone, 0, 0, 0}, meltra_test::videoParaOf(spec));
    ASSERT_TRUE(r.opened) << r.error;
    ASSERT_EQ(r.streams.size(), 1u);
    EXPECT_EQ(r.video()->packets, 10);
    // The pair in brackets gives the video and the sound stream's index, -1 for one the file does
    // not have; the audio-only test below expects it the other way round. Each of the 10 refused
    // packets logs both lines, with no limit on repeats.
    EXPECT_EQ(log->count(QString("(pvprosmp4) %1 find av stream (0:-1--4:320) err").arg(file), Logger::Error), 10);
    EXPECT_EQ(log->count(QString("(pvprosmp4) %1 --> to av packet err").arg(file), Logger::Error), 10);
}

// The mirror of the test above: a zero video record leaves out the video stream, the open still
// succeeds, and the 40 video packets are refused one by one while the sound is encoded in full.
TEST(PvProtoSaveMp4, UnusableVideoAndUsableAudioGiveAnAudioOnlyFile) {
    RecordFolder folder;
    AvStreamSpec spec;
    spec.frames = 40;
    const AvStream stream = meltra_test::makeAvStream(spec);
    ScopedLogCapture log({"meltr"});
    const QString file = folder.file("a.mp4");
    const Mp4Report r = record(file, stream, meltra_test::audioParaOf(spec), WyvVideoEncPara{});
    ASSERT_TRUE(r.opened) << r.error;
    ASSERT_EQ(r.streams.size(), 1u) << meltra_test::describe(r);
    ASSERT_NE(r.audio(), nullptr);
    EXPECT_EQ(r.audio()->packets, meltra_test::aacFramesOf(stream.audio, spec.audioCodec));
    // count also matches part of a line, so the pattern can stop before the numbers that describe
    // the single packet.
    EXPECT_EQ(log->count(QString("(pvprosmp4) %1 find av stream (-1:0--").arg(file), Logger::Error), 40);
}

TEST(PvProtoSaveMp4, BadHeadersAreDroppedWithOneLineAndTheStreamGoesOn) {
    RecordFolder folder;
    AvStreamSpec spec;
    spec.frames = 20;
    AvStream stream = meltra_test::makeAvStream(spec);
    // A header that is right for the 100-byte payload. The bad packets below are made from it with
    // one fault each, so every expected line has a single cause.
    WyvFrameHeader h;
    h.kind = 0;
    h.codec = 0;
    h.field16 = 160;
    h.field20 = 120;
    h.length = 100;
    const fake_media::Bytes payload(100, 0x11);
    std::vector<PacketPtr> bad;
    bad.push_back(meltra_test::headerPacket(h, payload, 120));  // length past the packet
    // The same fault a second time, to show that a repeat adds no second line.
    bad.push_back(meltra_test::headerPacket(h, payload, 120));
    WyvFrameHeader kind = h;
    kind.kind = 7;
    bad.push_back(meltra_test::headerPacket(kind, payload));
    WyvFrameHeader empty = h;
    empty.length = 0;
    bad.push_back(meltra_test::headerPacket(empty, {}));
    bad.push_back(meltra_test::bytesPacket(payload.data(), 20));  // no header at all
    // The bad packets land at positions 4, 7, 10, 13 and 16 of the growing list. Good packets
    // therefore come before, between and after them, and the writer has to carry on after each
    // fault.
    for (size_t i = 0; i < bad.size(); ++i)
        stream.packets.insert(stream.packets.begin() + static_cast<std::ptrdiff_t>(4 + 3 * i), std::move(bad[i]));
    ScopedLogCapture log({"meltr"});
    const Mp4Report r = record(folder.file("b.mp4"), stream, meltra_test::audioParaOf(spec),
                               meltra_test::videoParaOf(spec));
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.video()->packets, 20);
    EXPECT_EQ(r.video()->decodedPictures, 20);
    EXPECT_TRUE(r.video()->dtsIncreasing);
    // One line per kind of fault.
    EXPECT_EQ(log->count("drop packet", Logger::Warning), 4);
    // Five bad packets give four lines, because the two of 120 bytes share this one. The header
    // takes more than 20 bytes, so 100 bytes of payload cannot fit behind it in 120.
    EXPECT_EQ(log->count("drop packet: payload length 100 beyond the packet of 120 bytes"), 1);
    EXPECT_EQ(log->count("drop packet: unknown frame kind 7"), 1);
    EXPECT_EQ(log->count("drop packet: empty payload"), 1);
    EXPECT_EQ(log->count("drop packet: 20 bytes hold no frame header"), 1);
}

TEST(PvProtoSaveMp4, OpensThatCannotSucceedLeaveTheWriterClosed) {
    RecordFolder folder;
    AvStreamSpec spec;
    // Usable in every case below, so an open cannot fail because of the video record.
    const WyvVideoEncPara video = meltra_test::videoParaOf(spec);
    struct Row {
        const char* name;
        QString file;
        WyvAudioEncPara audio;
        QStringList lines;
    };
    const QString missing = "/nonexistent-folder/x.mp4";
    const QString aac = folder.file("rate.mp4");
    // The first row asks for no sound and fails on the folder. The second has a folder that
    // exists, but 7000 Hz is not an AAC sample rate, so there the encoder is what fails.
    const std::vector<Row> rows = {
        {"no folder", missing, WyvAudioEncPara{},
         {QString("(pvprosmp4) avio open %1 err").arg(missing), QString("(pvprosmp4) %1 --> creat mp4 err").arg(missing)}},
        {"rate the encoder cannot take", aac, WyvAudioEncPara{WyvCodecG711A, 7000, 16, 1},
         {QString("(pvprosmp4) %1 --> creat easy aac null").arg(aac)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedLogCapture log({"meltr"});
        PvProtoSaveMp4 writer;
        writer.setPara(video, row.audio);
        writer.open(row.file);
        EXPECT_FALSE(writer.getIsOpen());
        // A failed open must leave no thread behind: the writer is destroyed at the end of each
        // round without a call to stop.
        EXPECT_FALSE(writer.isRunning());
        for (const QString& line : row.lines) EXPECT_EQ(log->count(line, Logger::Error), 1) << line.toStdString();
    }
    // An empty file name is reported through qCritical and not through the log category, so it
    // needs the other capture.
    meltra_test::QtMessageCapture qt;
    PvProtoSaveMp4 writer;
    writer.setPara(video, WyvAudioEncPara{});
    writer.open(QString());
    EXPECT_FALSE(writer.getIsOpen());
    EXPECT_EQ(qt.messages(QtCriticalMsg).size(), 1);
}

// The unknown extension costs a warning, not the open: the file is still written, in the MPEG
// program format and with all 10 pictures.
TEST(PvProtoSaveMp4, ANameWithoutAKnownExtensionFallsBackToMpeg) {
    RecordFolder folder;
    const QString file = folder.file("clip.unknownext");
    ScopedLogCapture log({"meltr"});
    AvStreamSpec spec;
    spec.frames = 10;
    spec.audioCodec = 0;  // MPEG programs take no AAC
    const AvStream stream = meltra_test::makeAvStream(spec);
    const Mp4Report r = record(file, stream, WyvAudioEncPara{}, meltra_test::videoParaOf(spec));
    EXPECT_EQ(log->count(QString("(pvprosmp4) %1 --> Could not deduce output format from file extension: using MPEG.")
                             .arg(file),
                         Logger::Warning),
              1);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.format, "mpeg");
    EXPECT_EQ(r.video()->packets, 10);
}

TEST(PvProtoSaveMp4, TheQueueRefusesThe151stPacketAndTheCallerKeepsIt) {
    AvStreamSpec spec;
    // One packet more than the queue holds, so the last of the list is the one to be refused.
    spec.frames = PvProtoSaveMp4::kQueueCapacity + 1;
    // Without sound the list holds video packets only. Sound packets would take places in the
    // queue and the picture counts below would no longer equal the capacity.
    spec.audioCodec = 0;
    const AvStream stream = meltra_test::makeAvStream(spec);
    // The gate holds the write loop back until openGate. With a free-running loop the queue would
    // drain while it is filled, and might never be full.
    GatedWriter writer;
    writer.setPara(meltra_test::videoParaOf(spec), WyvAudioEncPara{});
    RecordFolder folder;
    writer.open(folder.file("q.mp4"));
    ASSERT_TRUE(writer.getIsOpen());
    ScopedLogCapture log({"meltr"});
    for (int i = 0; i < PvProtoSaveMp4::kQueueCapacity; ++i) ASSERT_TRUE(writer.writeData(stream.packets[i].get())) << i;
    // Every queued entry holds a reference, no copy.
    EXPECT_EQ(av_buffer_get_ref_count(stream.packets[0]->buf), 2);
    AVPacket* last = stream.packets.back().get();
    EXPECT_FALSE(writer.writeData(last));
    // The refused packet has gained no reference: it still belongs to the caller alone, who can
    // offer it again or free it.
    EXPECT_EQ(av_buffer_get_ref_count(last->buf), 1);
    EXPECT_FALSE(writer.writeData(nullptr));
    // The null packet is refused as well, yet there is one warning for the two refusals.
    EXPECT_EQ(log->count("--> save mp4 queue is full", Logger::Warning), 1);
    // close writes what is still queued and ends on the empty queue.
    writer.openGate();
    // The gate has to be open by now, since stop waits for the loop to write out the whole queue.
    writer.stop();
    // Back to the test's own reference, so the writer has released the packet it was lent.
    EXPECT_EQ(av_buffer_get_ref_count(stream.packets[0]->buf), 1);
    EXPECT_EQ(writer.queuedPackets(), 0);
    const Mp4Report r = fake_media::checkMp4(folder.path("q.mp4"), true);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.video()->packets, PvProtoSaveMp4::kQueueCapacity);
    EXPECT_EQ(r.video()->decodedPictures, PvProtoSaveMp4::kQueueCapacity);
    EXPECT_TRUE(r.video()->dtsIncreasing);
}

TEST(PvProtoSaveMp4, StopWakesAWriterWaitingOnAnEmptyQueueAndTheFileIsCompleteAtOnce) {
    RecordFolder folder;
    AvStreamSpec spec;
    spec.frames = 30;
    const AvStream stream = meltra_test::makeAvStream(spec);
    PvProtoSaveMp4 writer;
    // With a wait of an hour, a stop that merely sat out the wait could not return in time. A
    // short wait would hide a missing wake-up.
    writer.setPara(meltra_test::videoParaOf(spec), meltra_test::audioParaOf(spec), kHourMs);
    writer.open(folder.file("s.mp4"));
    meltra_test::feedAll(writer, stream.packets);
    // An empty queue is what sends the loop to sleep; stopping earlier would meet it at work and
    // prove nothing about waking. The 60 s limit turns a stuck writer into a failure instead of a
    // hang.
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return writer.queuedPackets() == 0; }, std::chrono::seconds(60)));
    // The loop now waits an hour for the next packet: stop must wake it.
    ASSERT_TRUE(meltra_test::returnsInTime([&] { writer.stop(); }));
    EXPECT_FALSE(writer.isRunning());
    // Renamed at once, the file is whole.
    ASSERT_TRUE(QFile::rename(folder.file("s.mp4"), folder.file("renamed.mp4")));
    const Mp4Report r = fake_media::checkMp4(folder.path("renamed.mp4"), true);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_TRUE(r.readToEnd);
    EXPECT_EQ(r.video()->decodedPictures, 30);
    // Reused for the next file.
    writer.open(folder.file("next.mp4"));
    // The parameters from the first setPara still hold. The same packets go in again, so a
    // timeline carried on from the first file would show as a first pts above 0.
    meltra_test::feedAll(writer, stream.packets);
    writer.stop();
    const Mp4Report next = fake_media::checkMp4(folder.path("next.mp4"));
    ASSERT_TRUE(next.opened) << next.error;
    EXPECT_EQ(next.video()->packets, 30);
    EXPECT_EQ(next.video()->ptsMs.front(), 0);
}

TEST(PvProtoSaveMp4, AWriterKilledMidFileLeavesFragmentsFFmpegReads) {
    RecordFolder folder;
    const std::string file = folder.path("killed.mp4");
    AvStreamSpec spec;
    spec.frames = 50;
    // A key frame every 10 frames starts a new fragment, so several are on disk soon. The limits
    // at the end of this test count in these tens.
    spec.gop = 10;
    const AvStream stream = meltra_test::makeAvStream(spec);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The writer needs a process of its own, because SIGKILL ends it with no stop, no destructor
    // and no closing of the file. The pipe made before the fork lets the child say when enough has
    // been written.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes the stream over and over, stamped on, until killed.
        close(ready[0]);
        PvProtoSaveMp4 writer;
        writer.setPara(meltra_test::videoParaOf(spec), meltra_test::audioParaOf(spec));
        writer.open(QString::fromStdString(file));
        bool told = false;
        // This loop has no exit, so the child cannot run on into the parent's checks below.
        for (int64_t round = 0;; ++round) {
            for (const PacketPtr& p : stream.packets) {
                // The stamp is changed in a copy. In the shared packet the shifts would add up
                // from round to round, and the queue may still refer to the bytes.
                PacketPtr copy = meltra_test::bytesPacket(p->data, static_cast<size_t>(p->size));
                WyvFrameHeader h;
                std::memcpy(&h, copy->data, sizeof h);
                // 50 frames of 40 ms last 2000 ms. The last frame of round 0 is at 1960 and the
                // first of round 1 at 2000, so the stamps run on without a gap or a step back.
                h.timestamp += round * 2000;
                std::memcpy(copy->data, &h, sizeof h);
                while (!writer.writeData(copy.get())) usleep(1000);
            }
            // Looked at once a round, on the file still being written. A write that fails leaves
            // told false and is tried again after the next round.
            if (!told && fake_media::checkMp4(file).moofBoxes >= 3) {
                told = write(ready[1], "r", 1) == 1;
            }
        }
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // return 0 and fail. Otherwise it would block for good.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped nothing changes the file any more, so the check reads its final
    // state.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const Mp4Report r = fake_media::checkMp4(file, true);
    ASSERT_TRUE(r.opened) << r.error;
    ASSERT_NE(r.video(), nullptr);
    EXPECT_GE(r.moofBoxes, 3);
    // Three fragments were seen before the kill. The two before the last hold 10 pictures each,
    // which gives 20 even if the third was still incomplete.
    EXPECT_GE(r.video()->packets, 20);
    // Whole fragments decode; a fragment the kill cut short may lose its end.
    EXPECT_GE(r.video()->decodedPictures, r.video()->packets - 10);
    EXPECT_TRUE(r.video()->dtsIncreasing);
    EXPECT_GT(r.audio()->packets, 0);
}

}  // namespace
