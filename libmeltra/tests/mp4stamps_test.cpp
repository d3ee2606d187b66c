// The time-stamp rules both MP4 writers share, one table run through each:
// every file starts at 0, gaps and steps back with and without joining, and
// the line each writer logs for a jump.
#include <gtest/gtest.h>

#include <functional>

#include <tarvlog/captureappender.h>

#include "core_videosave/pvprotosavemp4.h"
#include "core_videosave/savemp4ffmpeg.h"
#include "fake_media/mp4_check.h"
#include "support/recordings.h"
#include "support/testapplication.h"

namespace {

using meltra_test::PacketPtr;
using meltra_test::RecordFolder;

struct Row {
    const char* name;
    std::vector<int64_t> stamps;  // ms, of consecutive pictures
    bool join;
    std::vector<int64_t> filePts;  // ms in the file
    QString deviceLine;            // PvProtoSaveMp4's warning, "" for none
    QString ffmpegLine;            // SaveMp4FFmpeg's
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"a gap, joined", {1000, 1040, 5000}, true, {0, 40, 540}, "pts new: 5000, last: 1040", "pts (5000:1040)"},
        {"a gap, kept", {1000, 1040, 5000}, false, {0, 40, 4000}, "pts new: 5000, last: 1040", "pts (5000:1040)"},
        {"a step back, joined", {7920, 7960, 8000, 7000}, true, {0, 40, 80, 580}, "pts new: 7000, last: 8000",
         "pts (7000:8000)"},
        // Without join the stream still never runs backwards.
        {"a step back, not joined", {7920, 7960, 8000, 7000, 7040}, false, {0, 40, 80, 580, 620},
         "pts new: 7000, last: 8000", "pts (7000:8000)"},
        {"a repeated stamp, joined", {1000, 1040, 1040, 1080}, true, {0, 40, 540, 580}, "pts new: 1040, last: 1040", ""},
        // Kept: the repeat gets the next tick, so ms show it at 40.
        {"a repeated stamp, kept", {1000, 1040, 1040, 1080}, false, {0, 40, 40, 80}, "pts new: 1040, last: 1040", ""},
        {"steady", {1700000000000, 1700000000040, 1700000000080}, false, {0, 40, 80}, "", ""},
    };
    return table;
}

std::vector<PacketPtr> packetsOf(const Row& row, const std::vector<fake_media::Bytes>& frames) {
    std::vector<PacketPtr> packets;
    for (size_t i = 0; i < row.stamps.size(); ++i)
        packets.push_back(meltra_test::videoPacket(fake_media::VideoCodec::H264, frames[i], 160, 120, row.stamps[i]));
    return packets;
}

WyvVideoEncPara video() { return WyvVideoEncPara{WyvCodecH264, 160, 120, 25, 1, 0}; }

void expectFile(const std::string& path, const Row& row) {
    const fake_media::Mp4Report r = fake_media::checkMp4(path);
    ASSERT_TRUE(r.opened) << r.error;
    ASSERT_NE(r.video(), nullptr);
    EXPECT_EQ(r.video()->ptsMs, row.filePts);
    EXPECT_TRUE(r.video()->dtsIncreasing);
    EXPECT_EQ(r.startTimeMs, 0);
}

// Runs every row through one writer: `write` records the row's packets into
// the file; `line` is the writer's warning prefix for a jump.
void runRows(const char* name, const QString& line, const std::function<QString(const Row&)>& rowLine,
             const std::function<void(const QString&, const Row&, const std::vector<PacketPtr>&)>& write) {
    const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(5, 160, 120, 100);
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        RecordFolder folder;
        ScopedLogCapture log({"meltr"});
        const QString file = folder.file(name);
        write(file, row, packetsOf(row, frames));
        expectFile(file.toStdString(), row);
        const QString wanted = rowLine(row);
        EXPECT_EQ(log->count(line.arg(file), Logger::Warning), wanted.isEmpty() ? 0 : 1);
        if (!wanted.isEmpty()) {
            EXPECT_EQ(log->count(wanted, Logger::Warning), 1);
        }
    }
}

TEST(Mp4Stamps, TheDeviceWriterFollowsTheRules) {
    runRows("d.mp4", "(pvprosmp4) %1 --> pts new:", [](const Row& row) { return row.deviceLine; },
            [](const QString& file, const Row& row, const std::vector<PacketPtr>& packets) {
                PvProtoSaveMp4 writer;
                writer.setPara(video(), WyvAudioEncPara{});
                writer.setTimebase(AVRational{1, 1000});
                writer.setJoin(row.join);
                writer.open(file);
                meltra_test::feedAll(writer, packets);
                writer.stop();
            });
}

TEST(Mp4Stamps, TheFFmpegWriterFollowsTheRulesForHeaderRecords) {
    runRows("f.mp4", "(svmp4ff) %1 pts (", [](const Row& row) { return row.ffmpegLine; },
            [](const QString& file, const Row& row, const std::vector<PacketPtr>& packets) {
                SaveMp4FFmpeg writer;
                writer.setPara(video(), WyvAudioEncPara{});
                writer.setTimebase(AVRational{1, 1000});
                writer.setJoin(row.join);
                writer.open(file);
                for (const PacketPtr& p : packets) writer.writeData(reinterpret_cast<WyvFrameHeader*>(p->data));
                writer.stop();
            });
}

}  // namespace
