// Both MP4 writers recording in a child process that is killed with SIGKILL
// in the middle of a fragment: the open file, under the name it was opened
// with, holds every fragment closed before the kill, and FFmpeg's prober
// decodes them without one error line. A writer stopped cleanly keeps every
// frame it was fed.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "core_videosave/pvprotosavemp4.h"
#include "core_videosave/savemp4ffmpeg.h"
#include "fake_media/mp4_check.h"
#include "support/ffmpegthreadprobe.h"
#include "support/ffprobeframes.h"
#include "support/recordings.h"
#include "support/testapplication.h"
#include "testsupport/wait.h"

namespace {

using meltra_test::AvStream;
using meltra_test::AvStreamSpec;
using meltra_test::PacketPtr;
using meltra_test::RecordFolder;

enum class WriterKind { Device, FFmpeg };

const char* nameOf(WriterKind kind) { return kind == WriterKind::Device ? "device writer" : "FFmpeg writer"; }

void hand(PvProtoSaveMp4& writer, const PacketPtr& p) {
    while (!writer.writeData(p.get())) usleep(1000);
}

void hand(SaveMp4FFmpeg& writer, const PacketPtr& p) {
    // A full list would free the packet: wait until there is room.
    while (writer.queuedPackets() >= SaveMp4FFmpeg::kQueueCapacity) usleep(1000);
    writer.writeData(reinterpret_cast<WyvFrameHeader*>(p->data));
}

// Hands over the packets up to (not including) the video packet `videoCount`
// and its sound; the number of video packets handed over.
template <class Writer>
int feed(Writer& writer, const AvStream& stream, int videoCount) {
    int video = 0;
    for (const PacketPtr& p : stream.packets) {
        const bool isVideo = PvProtoSaveMp4::isVideoFrame(reinterpret_cast<const WyvFrameHeader*>(p->data));
        if (isVideo && video == videoCount) break;
        hand(writer, p);
        if (isVideo) ++video;
    }
    return video;
}

// The child: records `fed` video packets, waits until its writer has taken
// them all from its queue, tells the parent how many it fed, and stays with
// the file open until it is killed.
template <class Writer>
[[noreturn]] void recordUntilKilled(const QString& file, const AvStreamSpec& shape, const AvStream& stream, int fed,
                                    int reportFd) {
    Writer writer;
    writer.setPara(meltra_test::videoParaOf(shape), meltra_test::audioParaOf(shape));
    writer.open(file);
    int handed = writer.getIsOpen() ? feed(writer, stream, fed) : -1;
    if (!ostrel::testsupport::waitUntil([&] { return writer.queuedPackets() == 0; }, 60000)) handed = -1;
    const ssize_t told = write(reportFd, &handed, sizeof handed);
    (void)told;
    for (;;) pause();
}

template <class Writer>
int recordAndStop(const QString& file, const AvStreamSpec& shape, const AvStream& stream) {
    Writer writer;
    writer.setPara(meltra_test::videoParaOf(shape), meltra_test::audioParaOf(shape));
    writer.open(file);
    EXPECT_TRUE(writer.getIsOpen());
    const int fed = feed(writer, stream, stream.videoPackets);
    writer.stop();
    return fed;
}

int wholeFragments(const std::string& path) {
    const std::vector<std::string> boxes = fake_media::topLevelBoxes(path);
    return static_cast<int>(std::count(boxes.begin(), boxes.end(), std::string("mdat")));
}

TEST(Mp4WriterKilled, TheOpenFileKeepsEveryClosedFragment) {
    // Fragments close at key frames and after 50 video packets without one;
    // the first close writes the delayed index only, and its pictures open
    // the first fragment. Each layout stops a few pictures into a fragment.
    struct Row {
        const char* name;
        int gop;
        int fed;        // video packets handed over before the kill
        int fragments;  // fragments closed by then
        int closed;     // pictures in them
    };
    const Row rows[] = {
        {"a key frame every 25", 25, 87, 2, 75},
        {"one key frame: cut every 50 packets", 1000, 170, 2, 150},
        {"a key frame every 60: both cuts", 60, 135, 3, 120},
    };
    for (WriterKind kind : {WriterKind::Device, WriterKind::FFmpeg}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + row.name);
            RecordFolder folder;
            const QString file = folder.file("open.mp4");
            AvStreamSpec shape;
            shape.frames = row.fed + 20;
            shape.gop = row.gop;
            const AvStream stream = meltra_test::makeAvStream(shape);
            int report[2];
            ASSERT_EQ(pipe(report), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(report[0]);
                if (kind == WriterKind::Device)
                    recordUntilKilled<PvProtoSaveMp4>(file, shape, stream, row.fed, report[1]);
                recordUntilKilled<SaveMp4FFmpeg>(file, shape, stream, row.fed, report[1]);
            }
            close(report[1]);
            int handed = 0;
            const bool reported = read(report[0], &handed, sizeof handed) == static_cast<ssize_t>(sizeof handed);
            close(report[0]);
            // The fragments the child closed reach the file while it keeps
            // running; without that no kill is needed to see them missing.
            const std::string path = file.toStdString();
            const bool reached =
                reported && meltra_test::waitUntil([&] { return wholeFragments(path) >= row.fragments; }, 30000);
            kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
            ASSERT_TRUE(reported) << "the child ended before it had fed the writer";
            ASSERT_EQ(handed, row.fed);
            EXPECT_TRUE(reached) << "closed fragments in the file: " << wholeFragments(path);
            EXPECT_TRUE(QFileInfo::exists(file));
            const meltra_test::ProbedFrames probed = meltra_test::probeFrames(path);
            ASSERT_TRUE(probed.ran);
            EXPECT_EQ(probed.errors, "");
            EXPECT_GE(probed.of("video"), row.closed);
            // The fragment being written when the kill came is lost.
            EXPECT_LT(probed.of("video"), row.fed);
            EXPECT_GT(probed.of("audio"), 0);
        }
    }
}

TEST(Mp4WriterKilled, AStoppedFileKeepsEveryFrameItWasFed) {
    for (WriterKind kind : {WriterKind::Device, WriterKind::FFmpeg}) {
        SCOPED_TRACE(nameOf(kind));
        RecordFolder folder;
        const QString file = folder.file("stopped.mp4");
        AvStreamSpec shape;
        shape.frames = 135;
        shape.gop = 60;
        const AvStream stream = meltra_test::makeAvStream(shape);
        const int fed = kind == WriterKind::Device ? recordAndStop<PvProtoSaveMp4>(file, shape, stream)
                                                   : recordAndStop<SaveMp4FFmpeg>(file, shape, stream);
        ASSERT_EQ(fed, 135);
        const meltra_test::ProbedFrames probed = meltra_test::probeFrames(file.toStdString());
        ASSERT_TRUE(probed.ran);
        EXPECT_EQ(probed.errors, "");
        EXPECT_EQ(probed.of("video"), 135);
        EXPECT_EQ(probed.of("audio"), meltra_test::aacFramesOf(stream.audio, shape.audioCodec));
    }
}

}  // namespace
