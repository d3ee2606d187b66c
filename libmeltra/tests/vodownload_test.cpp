// Recording download over the scripted device: the end of the recording and
// a stop, the files and their names, splits by interval, size and file id,
// the sound choice, progress, refused starts, unusable descriptions, read
// time-outs, back-pressure from a slow writer and the destructor of a
// running download.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <array>

#include <atomic>
#include <thread>

#include <tarvlog/captureappender.h>

#include "cameras/camerarun.h"
#include "core_vod/drevikvoddlthread.h"
#include "core_videosave/pvprotosavemp4.h"
#include "support/recordings.h"
#include "support/scopedclock.h"
#include "support/testapplication.h"
#include "support/vodrig.h"

namespace {

using meltra_test::DownloadSignals;
using meltra_test::LiveFrame;
using meltra_test::VodRig;
using Queue = ScriptedDevice::Queue;
using Slot = ScriptedDevice::Slot;

// Milliseconds since 1970 in UTC. The expected file names follow from these by whole seconds, the
// rest cut off: 1709978400000 + 1960 is 10:00:01.96 and appears as 20240309T100001.
constexpr int64_t k20240309T100000Z = 1709978400000;
constexpr int64_t k20240309T235959Z = 1710028799000;

using meltra_test::vodFrames160;

// Pictures come 40 ms apart with a key frame at every 25th, so a block of 25 spans 960 ms from its
// first stamp to its last.
std::vector<LiveFrame> pictures(int count) { return meltra_test::vodPictures(count, k20240309T100000Z); }

// The requested range: a day on the local calendar.
const QDateTime kDayStart(QDate(2024, 3, 9), QTime(0, 0));
const QDateTime kDayEnd(QDate(2024, 3, 9), QTime(23, 59, 59));

// A download of the rig's channel 0 into a fresh folder, the day folder
// fixed to 2024-03-09.
struct Download {
    // The fixed clock, not the requested range, gives the day folder its name. The read time-out
    // is long by default, so a thread on an empty queue stays in its read until it is woken; the
    // time-out test passes 20 ms instead.
    explicit Download(VodRig& rig, int readTimeout = 30000) : clock(QDateTime(QDate(2024, 3, 9), QTime(12, 0))) {
        EXPECT_TRUE(thread.bindDevice(rig.facade, 0));
        thread.setSavePath(folder.file(QStringLiteral("dl")));
        thread.setDateTime(kDayStart, kDayEnd);
        thread.setReadTimeout(readTimeout);
    }
    QString downloadFolder() const { return folder.file(QStringLiteral("dl/2024-03-09/tfcard_download")); }
    // Searches from the root of the test folder rather than from downloadFolder(), so a file
    // written to a wrong place is counted too.
    QStringList files() const { return meltra_test::mp4FilesUnder(folder.file(QString())); }
    QStringList names() const {
        QStringList n;
        for (const QString& f : files()) n << QFileInfo(f).fileName();
        return n;
    }
    // Starts, waits for the finish and for the thread to end.
    DownloadSignals::Seen runToEnd() {
        // Needs a run that ends by itself, through a queued end, a time-out or a failed read. A
        // refused start sends no finish, so that test calls startDL and stopDL itself. stopDL
        // comes before seen() so that the signals are read only after the thread is done.
        thread.startDL();
        EXPECT_TRUE(events.waitForFinish());
        thread.stopDL();
        return events.seen();
    }

    // The order of the members matters: events needs a constructed thread to attach to and goes
    // away before it, while the folder and the fixed clock outlive the thread. The rig is only
    // referred to, so each test declares it before its Download.
    meltra_test::ScopedClock clock;
    meltra_test::RecordFolder folder;
    DrevikVodDLThread thread;
    DownloadSignals events{thread};
};

TEST(VodDownload, TheEndOfTheRecordingFinishesTrueWithOneNamedFile) {
    VodRig rig;
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
    meltra_test::pushVodFrames(*rig.device, Queue::Download, pictures(50));
    meltra_test::pushVodEnd(*rig.device, Queue::Download);
    Download dl(rig);
    const DownloadSignals::Seen seen = dl.runToEnd();
    EXPECT_EQ(seen.starts, 1);
    EXPECT_EQ(seen.errors, 0);
    EXPECT_EQ(seen.finishes, std::vector<bool>{true});
    // Start: the requested day with the first key frame's UTC time of day;
    // end: the last picture's stamp, 1.96 s later.
    ASSERT_EQ(dl.files(), QStringList{dl.downloadFolder() + "/20240309T100000_20240309T100001_0.mp4"});
    // The tests that go on to compare decodedPictures pass true here; the others leave the
    // argument out and look at packets and tracks only.
    const fake_media::Mp4Report m = fake_media::checkMp4(dl.files()[0].toStdString(), true);
    ASSERT_TRUE(m.opened) << m.error;
    ASSERT_NE(m.video(), nullptr);
    EXPECT_EQ(m.video()->packets, 50);
    EXPECT_EQ(m.video()->decodedPictures, 50);
    EXPECT_EQ(m.audio(), nullptr);
    EXPECT_TRUE(m.video()->startsWithKey);
    // The device download was started with the range and stopped with its id.
    std::vector<ScriptedDevice::Call> starts, stops;
    for (const auto& c : rig.device->calls()) {
        if (c.slot == Slot::DownloadStart) starts.push_back(c);
        if (c.slot == Slot::DownloadStop) stops.push_back(c);
    }
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].range.begin, kDayStart);
    EXPECT_EQ(starts[0].range.end, kDayEnd);
    ASSERT_EQ(stops.size(), 1u);
    // The stop has to carry the handle that the start produced, otherwise the device would be told
    // to end some other download.
    EXPECT_EQ(stops[0].handle, starts[0].handle);
}

TEST(VodDownload, AStopMidwayFinishesFalseWithTheFileClosedAndNamed) {
    VodRig rig;
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
    meltra_test::pushVodFrames(*rig.device, Queue::Download, pictures(30));
    Download dl(rig);
    dl.thread.startDL();
    // With all 30 pictures read and no end queued, the next read can only wait. Stopping earlier
    // could leave pictures unread and make the packet count below vary.
    ASSERT_TRUE(meltra_test::waitFor([&] { return rig.device->downloadReads(0) == 30; }));
    dl.thread.stopDL();  // the thread now waits in an empty read
    const DownloadSignals::Seen seen = dl.events.seen();
    EXPECT_EQ(seen.finishes, std::vector<bool>{false});
    // The stop has to wake the blocked read; without a wake the thread would sit there until the
    // 30 s time-out.
    EXPECT_GE(rig.device->downloadWakes(), 1);
    // The last of the 30 pictures is stamped 29 * 40 = 1160 ms after the start, hence the end time
    // 10:00:01.
    ASSERT_EQ(dl.names(), QStringList{"20240309T100000_20240309T100001_0.mp4"});
    const fake_media::Mp4Report m = fake_media::checkMp4(dl.files()[0].toStdString());
    ASSERT_TRUE(m.opened && m.video()) << m.error;
    EXPECT_EQ(m.video()->packets, 30);
}

// Each row: the pictures' stamps (75 pictures, key frames at 0, 25, 50) and
// what the files hold.
TEST(VodDownload, FilesSplitOnAKeyFrameByIntervalSizeAndFileId) {
    // The frames below keep pointers into this vector, so it stands outside the loop and must not
    // change while the rows run.
    const std::vector<fake_media::Bytes> bigger = fake_media::makeH264Frames(25, 320, 240, 25);
    struct Row {
        const char* name;
        // In seconds; 0 turns splitting by time off.
        int saveInterval;
        // Start of each block of 25 pictures, ms after 10:00:00.
        std::array<int64_t, 3> blockStarts;
        bool sizeChangeAt50;
        bool newFileIdAt25;
        // Runs parallel to names: entry i is the packet count of the file names[i].
        std::vector<int> packetsPerFile;
        QStringList names;
    };
    // The interval is measured from the first picture of the file and must be exceeded. With 60
    // and blocks at 0, 30000 and 60500, the key frame at 30000 stays in the file and the one at
    // 60500 opens the next. The first file then ends at 30000 + 24 * 40 = 30960 ms, which gives
    // 10:00:30. In the midnight row 50340000 ms is 13 h 59 min after 10:00, so 23:59:00.
    const std::vector<Row> rows = {
        {"no interval", 0, {0, 30000, 60500}, false, false, {75}, {"20240309T100000_20240309T100101_0.mp4"}},
        {"a key frame 60.5 s in opens the next file",
         60,
         {0, 30000, 60500},
         false,
         false,
         {50, 25},
         // A file ends at its own last picture; the key frame that ends it
         // starts the next one.
         {"20240309T100000_20240309T100030_0.mp4", "20240309T100100_20240309T100101_0.mp4"}},
        {"split across midnight: each file has its own dates",
         60,
         {50340000, 50370000, 50400500},
         false,
         false,
         {50, 25},
         {"20240309T235900_20240309T235930_0.mp4", "20240310T000000_20240310T000001_0.mp4"}},
        {"60 s exactly does not", 60, {0, 30000, 60000}, false, false, {75},
         {"20240309T100000_20240309T100100_0.mp4"}},
        {"a new size", 0, {0, 1000, 2000}, true, false, {50, 25},
         {"20240309T100000_20240309T100001_0.mp4", "20240309T100002_20240309T100002_0.mp4"}},
        {"a new file id", 0, {0, 1000, 2000}, false, true, {25, 50},
         {"20240309T100000_20240309T100000_0.mp4", "20240309T100001_20240309T100002_0.mp4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VodRig rig;
        rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
        std::vector<LiveFrame> frames = pictures(75);
        // Block i / 25 gives the base and i % 25 the place within it. Picture 30 of a row with
        // blocks at 0, 30000 and 60500 gets 30000 + 5 * 40 = 30200 ms.
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i].timestamp = k20240309T100000Z + row.blockStarts[i / 25] + 40 * static_cast<int64_t>(i % 25);
        if (row.sizeChangeAt50) {
            for (size_t i = 50; i < 75; ++i) {
                frames[i].bytes = &bigger[i - 50];
                frames[i].width = 320;
                frames[i].height = 240;
            }
            // Reads count from one, so read 51 delivers frames[50]. The description thus changes
            // together with the first larger picture, a key frame, which is where the download
            // compares it.
            rig.device->setDownloadSdpAt(0, 51, meltra_test::vodSdpOf(WyvCodecH264, 320, 240));
        }
        // Size and codec stay as they were and only the last argument, the file id, differs. Read
        // 26 delivers frames[25], the second key frame, so the split falls after 25 packets.
        if (row.newFileIdAt25) rig.device->setDownloadSdpAt(0, 26, meltra_test::vodSdpOf(WyvCodecH264, 160, 120, 0, 2));
        meltra_test::pushVodFrames(*rig.device, Queue::Download, frames);
        meltra_test::pushVodEnd(*rig.device, Queue::Download);
        Download dl(rig);
        dl.thread.setSaveInterval(row.saveInterval);
        EXPECT_EQ(dl.runToEnd().finishes, std::vector<bool>{true});
        // Comparing the joined names also proves the number of files, which the loop below relies
        // on when it indexes packetsPerFile.
        ASSERT_EQ(dl.names().join(" ").toStdString(), row.names.join(" ").toStdString());
        const QStringList files = dl.files();
        for (int i = 0; i < files.size(); ++i) {
            const fake_media::Mp4Report m = fake_media::checkMp4(files[i].toStdString(), true);
            ASSERT_TRUE(m.opened && m.video()) << m.error;
            EXPECT_EQ(m.video()->packets, row.packetsPerFile[static_cast<size_t>(i)]);
            EXPECT_EQ(m.video()->decodedPictures, m.video()->packets);
            EXPECT_TRUE(m.video()->startsWithKey);
            const bool second = row.sizeChangeAt50 && i == 1;
            EXPECT_EQ(m.video()->width, second ? 320 : 160);
        }
    }
}

TEST(VodDownload, SoundIsWrittenOnlyWhenAskedForAndDescribed) {
    struct Row {
        const char* name;
        bool saveAudio;
        bool audioEnable;
        bool audioTrack;
    };
    const std::vector<Row> rows = {
        {"asked and described", true, true, true},
        {"not asked", false, true, false},
        {"described as off", true, false, false},
    };
    // G.711 takes one byte a sample, so at 8000 samples a second 320 bytes last 40 ms, as long as
    // one picture.
    const std::vector<fake_media::Bytes> sound = fake_media::makeG711Frames(50, 320, fake_media::G711Law::ALaw);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VodRig rig;
        VodSdp sdp = meltra_test::vodSdpOf(WyvCodecH264, 160, 120, WyvCodecG711A);
        // The sound frames and the sound codec are present in every row; just this flag and
        // setSaveAudio vary, and the track appears only when both are true.
        sdp.audioEnable = row.audioEnable;
        rig.device->setDownloadSdp(0, sdp);
        const std::vector<fake_media::Bytes> video(vodFrames160().begin(), vodFrames160().begin() + 50);
        const auto frames =
            meltra_test::liveFrames(fake_media::VideoCodec::H264, video, 160, 120, sound, 3, k20240309T100000Z);
        meltra_test::pushVodFrames(*rig.device, Queue::Download, frames);
        meltra_test::pushVodEnd(*rig.device, Queue::Download);
        Download dl(rig);
        dl.thread.setSaveAudio(row.saveAudio);
        EXPECT_EQ(dl.runToEnd().finishes, std::vector<bool>{true});
        ASSERT_EQ(dl.files().size(), 1);
        const fake_media::Mp4Report m = fake_media::checkMp4(dl.files()[0].toStdString());
        ASSERT_TRUE(m.opened && m.video()) << meltra_test::describe(m);
        EXPECT_EQ(m.video()->packets, 50);
        EXPECT_EQ(m.audio() != nullptr, row.audioTrack) << meltra_test::describe(m);
        if (m.audio()) {
            EXPECT_GT(m.audio()->packets, 0);
        }
    }
}

TEST(VodDownload, ProgressComesAboutOnceASecondOfVideoAndOnlyWithAFileOpen) {
    VodRig rig;
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
    // Four pictures that are not key frames come first: nothing is open yet.
    std::vector<LiveFrame> frames = pictures(75);
    // Takes pictures 1 to 4, leaving out the key frame at 0. Without a key frame no file can be
    // opened, so these may move the progress clock but must not be reported.
    std::vector<LiveFrame> lead(frames.begin() + 1, frames.begin() + 5);
    for (size_t i = 0; i < lead.size(); ++i) lead[i].timestamp = k20240309T100000Z - 3000 + 1100 * int64_t(i);
    lead.insert(lead.end(), frames.begin(), frames.end());
    meltra_test::pushVodFrames(*rig.device, Queue::Download, lead);
    meltra_test::pushVodEnd(*rig.device, Queue::Download);
    Download dl(rig);
    const DownloadSignals::Seen seen = dl.runToEnd();
    // The lead pictures (-3000, -1900, -800, +300) and the first key frame
    // (0, a step back, taken at once) are stored without a report; then every
    // picture more than a second after the last report.
    const std::vector<qlonglong> expected = {k20240309T100000Z + 1040, k20240309T100000Z + 2080};
    // A report needs more than 1000 ms since the last stored stamp. From 0, picture 25 at exactly
    // 1000 is not enough and picture 26 at 1040 is; from there picture 52 at 2080 is the next. The
    // last picture, at 2960, is only 880 ms further on.
    EXPECT_EQ(seen.pts, expected);
    ASSERT_EQ(dl.files().size(), 1);
    // The four lead pictures are dropped, not held back for the file: 79 were sent and 75 are in
    // it.
    EXPECT_EQ(fake_media::checkMp4(dl.files()[0].toStdString()).video()->packets, 75);
}

TEST(VodDownload, RefusedStartsSendTheirSignalAndNoFinish) {
    struct Row {
        WyvRetError answer;
        int exceedMax;
        int errors;
    };
    // A device at its connection limit is told apart from other failures: it raises exceedMax and
    // no error signal, while the remaining answers raise the error signal alone. The log gets an
    // error line in all three cases.
    for (const Row& row : {Row{ConnLimitReached, 1, 0}, Row{DeviceError, 0, 1}, Row{NotConnected, 0, 1}}) {
        SCOPED_TRACE(row.answer);
        VodRig rig;
        rig.device->script(Slot::DownloadStart, {row.answer});
        ScopedLogCapture log({"meltr"});
        Download dl(rig);
        dl.thread.startDL();
        dl.thread.stopDL();
        ASSERT_TRUE(dl.thread.isFinished());
        const DownloadSignals::Seen seen = dl.events.seen();
        EXPECT_EQ(seen.starts, 0);
        EXPECT_EQ(seen.exceedMax, row.exceedMax);
        EXPECT_EQ(seen.errors, row.errors);
        EXPECT_TRUE(seen.finishes.empty());
        // The start was refused, so there is no device download to stop.
        EXPECT_EQ(rig.device->count(Slot::DownloadStop), 0);
        EXPECT_EQ(log->count(QStringLiteral("(dkvdlthr) 127.0.0.9 --> vod download start err %1").arg(row.answer),
                             Logger::Error),
                  1);
        EXPECT_EQ(log->count("(atvdlthr) before download thr err", Logger::Error), 1);
        EXPECT_TRUE(dl.files().isEmpty());
    }
}

TEST(VodDownload, AnUnusableDescriptionAtTheFirstKeyFrameIsAnErrorWithoutAFile) {
    VodSdp off = meltra_test::vodSdpOf(WyvCodecH264, 160, 120);
    off.videoEnable = false;
    VodSdp noSize = meltra_test::vodSdpOf(WyvCodecH264, 0, 120);
    VodSdp noCodec = meltra_test::vodSdpOf(0, 160, 120);
    // Each description breaks one condition for opening a file: video enabled, a width, a video
    // codec. The check happens at the first key frame, after the device download has started, so
    // here a stop is still due.
    for (const VodSdp& sdp : {off, noSize, noCodec}) {
        VodRig rig;
        rig.device->setDownloadSdp(0, sdp);
        meltra_test::pushVodFrames(*rig.device, Queue::Download, pictures(10));
        meltra_test::pushVodEnd(*rig.device, Queue::Download);
        Download dl(rig);
        const DownloadSignals::Seen seen = dl.runToEnd();
        EXPECT_EQ(seen.errors, 1);
        EXPECT_EQ(seen.finishes, std::vector<bool>{false});
        EXPECT_TRUE(dl.files().isEmpty());
        EXPECT_EQ(rig.device->count(Slot::DownloadStop), 1);
    }
}

TEST(VodDownload, AFailedDescriptionFetchAtAKeyFrameSplitsTheFile) {
    VodRig rig;
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
    // The first file's open fetches it; the check at the second key frame fails.
    rig.device->script(Slot::DownloadSdp, {Success, Failed});
    std::vector<LiveFrame> frames = pictures(50);
    meltra_test::pushVodFrames(*rig.device, Queue::Download, frames);
    meltra_test::pushVodEnd(*rig.device, Queue::Download);
    ScopedLogCapture log({"meltr"});
    Download dl(rig);
    EXPECT_EQ(dl.runToEnd().finishes, std::vector<bool>{true});
    // One logged failure and a finish of true: a failed check costs a split, not the download.
    EXPECT_EQ(log->count("(dkvdlthr) 127.0.0.9 --> vod get download sdp err", Logger::Error), 1);
    EXPECT_EQ(dl.files().size(), 2);
}

TEST(VodDownload, AReadTimeOutOrAFailedReadFinishesFalse) {
    {
        VodRig rig;
        ScopedLogCapture log({"meltr"});
        // Nothing is queued, so the first read runs into the 20 ms limit, and the message quotes
        // that limit.
        Download dl(rig, 20);
        EXPECT_EQ(dl.runToEnd().finishes, std::vector<bool>{false});
        EXPECT_EQ(log->count("(dkvdlthr) 127.0.0.9 --> download read frame timeout(20 ms) ", Logger::Info), 1);
    }
    {
        VodRig rig(false);  // every read fails at once
        ScopedLogCapture log({"meltr"});
        Download dl(rig);
        EXPECT_EQ(dl.runToEnd().finishes, std::vector<bool>{false});
        EXPECT_EQ(log->count("download read frame error ", Logger::Info), 1);
    }
}

TEST(VodDownload, AFileAcrossMidnightKeepsItsOwnStartAndEnd) {
    VodRig rig;
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
    // 23:59:59 UTC on to 00:00:01 of the next day.
    std::vector<LiveFrame> frames = pictures(75);
    // The last picture is at 74 * 40 = 2960 ms, so 23:59:59 becomes 00:00:01.96 of the next day
    // and the end of the name takes the new date.
    for (size_t i = 0; i < frames.size(); ++i) frames[i].timestamp = k20240309T235959Z + 40 * static_cast<int64_t>(i);
    meltra_test::pushVodFrames(*rig.device, Queue::Download, frames);
    meltra_test::pushVodEnd(*rig.device, Queue::Download);
    Download dl(rig);
    EXPECT_EQ(dl.runToEnd().finishes, std::vector<bool>{true});
    EXPECT_EQ(dl.names(), QStringList{"20240309T235959_20240310T000001_0.mp4"});
}

TEST(VodDownload, OneRunAtATimeAndTheThreadRunsAgainOnceEnded) {
    VodRig rig;
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
    Download dl(rig);
    dl.thread.startDL();
    // Once the device has seen the start, the thread is in its run and, with nothing queued yet,
    // cannot finish. The second startDL therefore surely meets a running download.
    ASSERT_TRUE(rig.device->waitForCalls(Slot::DownloadStart, 1));
    dl.thread.startDL();  // running: nothing
    meltra_test::pushVodFrames(*rig.device, Queue::Download, pictures(25));
    meltra_test::pushVodEnd(*rig.device, Queue::Download);
    ASSERT_TRUE(dl.events.waitForFinish());
    // The second run starts from nothing stored: its own description and stamps.
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 320, 240));
    const std::vector<fake_media::Bytes> bigger = fake_media::makeH264Frames(25, 320, 240, 25);
    // One hour later than the first run, so the second file has a name of its own. Its 25 pictures
    // span 960 ms, which keeps start and end within the same second.
    std::vector<LiveFrame> second = meltra_test::vodPictures(25, k20240309T100000Z + 3600000);
    for (size_t i = 0; i < second.size(); ++i) {
        second[i].bytes = &bigger[i];
        second[i].width = 320;
        second[i].height = 240;
    }
    meltra_test::pushVodFrames(*rig.device, Queue::Download, second);
    meltra_test::pushVodEnd(*rig.device, Queue::Download);
    dl.thread.startDL();
    // Waits for a count of two because the first run's finish is already recorded.
    ASSERT_TRUE(meltra_test::waitFor([&] { return dl.events.seen().finishes.size() == 2; }));
    dl.thread.stopDL();
    EXPECT_EQ(dl.events.seen().finishes, (std::vector<bool>{true, true}));
    EXPECT_EQ(rig.device->count(Slot::DownloadStart), 2);
    ASSERT_EQ(dl.names().join(" ").toStdString(),
              "20240309T100000_20240309T100000_0.mp4 20240309T110000_20240309T110000_0.mp4");
    EXPECT_EQ(fake_media::checkMp4(dl.files()[1].toStdString()).video()->width, 320);
}

TEST(VodDownload, BindingANullDeviceFails) {
    ScopedLogCapture log({"meltr"});
    DrevikVodDLThread thread;
    EXPECT_FALSE(thread.bindDevice({}, 0));
    EXPECT_EQ(log->count("(dkvdlthr) dev is null", Logger::Error), 1);
}

// A writer that writes nothing until its gate opens or it is stopped, so
// its queue fills and stays full.
class GatedWriter : public PvProtoSaveMp4 {
public:
    // The thread in save() uses the mutex and the condition of this class, so it has to end here,
    // before those members are destroyed; the base destructor would be too late.
    ~GatedWriter() override {
        openGate();
        stop();
    }
    void openGate() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Runs on the writer's thread. The inner scope gives the lock back before the real saving
    // starts, so openGate() and wakeSave() are not held up by writing.
    void save() override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return open_ || stopped; });
        }
        PvProtoSaveMp4::save();
    }

protected:
    void wakeSave() override {
        {
            // Taking the mutex before notifying matters for a stopped flag set just before this
            // call: without it the notify could fall between the waiter's test of the flag and its
            // sleep, and be lost.
            std::lock_guard<std::mutex> lock(mutex_);
            changed_.notify_all();
        }
        PvProtoSaveMp4::wakeSave();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class SlowDiskDownload : public DrevikVodDLThread {
public:
    SlowDiskDownload() : gated(new GatedWriter) { setWriter(gated); }
    // Stops the run while the object is still whole and before gated is released.
    ~SlowDiskDownload() override { stopDL(); }
    QSharedPointer<GatedWriter> gated;
};

// 2000 pictures of the 75, stamped 40 ms apart.
std::vector<LiveFrame> manyPictures(int count) {
    std::vector<LiveFrame> out;
    const std::vector<LiveFrame> base = pictures(75);
    for (int i = 0; i < count; ++i) {
        LiveFrame f = base[static_cast<size_t>(i % 75)];
        // Fresh stamps are needed because the pictures repeat: with the old ones, picture 75 would
        // jump back by 2960 ms. As 75 is a multiple of 25, each repeat starts on a key frame and
        // the stream stays decodable.
        f.timestamp = k20240309T100000Z + 40 * static_cast<int64_t>(i);
        out.push_back(f);
    }
    return out;
}

// A download of the rig's channel 0 whose writer's gate is closed.
struct SlowDisk {
    SlowDisk() {
        rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
        dl.bindDevice(rig.facade, 0);
        dl.setSavePath(folder.file("dl"));
        dl.setReadTimeout(30000);
    }
    // No clock is fixed here, so the day folder's name is not known and the search starts at the
    // root.
    QStringList files() const { return meltra_test::mp4FilesUnder(folder.file(QString())); }

    VodRig rig;
    meltra_test::RecordFolder folder;
    SlowDiskDownload dl;
    DownloadSignals events{dl};
};

TEST(VodDownloadBackPressure, EveryPacketReachesTheFilePastAFullWriterQueue) {
    SlowDisk disk;
    auto& rig = disk.rig;
    auto& dl = disk.dl;
    auto& events = disk.events;
    const std::vector<LiveFrame> frames = manyPictures(2000);
    // The feeder holds the frames and the rig by reference, so it must be joined before either
    // goes out of scope.
    std::thread feeder([&] {
        meltra_test::pushVodFrames(*rig.device, Queue::Download, frames);
        meltra_test::pushVodEnd(*rig.device, Queue::Download);
    });
    dl.startDL();
    // The writer's queue is full and the download holds the next packet.
    ASSERT_TRUE(meltra_test::waitFor([&] {
        // Both halves are needed: a full queue shows that the writer has taken nothing, and one
        // read more than the capacity shows that the download holds a packet it cannot hand over.
        // The stream must be longer than kQueueCapacity + 1 for this to come true.
        return dl.gated->queuedPackets() == PvProtoSaveMp4::kQueueCapacity &&
               rig.device->downloadReads(0) == PvProtoSaveMp4::kQueueCapacity + 1;
    }));
    dl.gated->openGate();
    ASSERT_TRUE(events.waitForFinish());
    feeder.join();
    dl.stopDL();
    EXPECT_EQ(events.seen().finishes, std::vector<bool>{true});
    // Shows that the download really waited for the writer and did not just happen to keep up.
    EXPECT_GT(dl.writerWaitNs(), 0);
    const QStringList files = disk.files();
    ASSERT_EQ(files.size(), 1);
    const fake_media::Mp4Report m = fake_media::checkMp4(files[0].toStdString());
    ASSERT_TRUE(m.opened && m.video()) << m.error;
    EXPECT_EQ(m.video()->packets, 2000);
    EXPECT_TRUE(m.video()->dtsIncreasing);
}

TEST(VodDownloadBackPressure, AStopEndsTheWaitForTheWriterAndKeepsTheFile) {
    SlowDisk disk;
    auto& rig = disk.rig;
    auto& dl = disk.dl;
    auto& events = disk.events;
    const std::vector<LiveFrame> frames = manyPictures(200);
    std::thread feeder([&] { meltra_test::pushVodFrames(*rig.device, Queue::Download, frames); });
    dl.startDL();
    ASSERT_TRUE(meltra_test::waitFor([&] {
        return dl.gated->queuedPackets() == PvProtoSaveMp4::kQueueCapacity &&
               rig.device->downloadReads(0) == PvProtoSaveMp4::kQueueCapacity + 1;
    }));
    // The closed gate gives way because the writer's wait also ends on stopped, so the queued
    // packets are still written.
    dl.stopDL();  // returns although the gate never opened
    feeder.join();
    EXPECT_EQ(events.seen().finishes, std::vector<bool>{false});
    // The writer wrote what it had queued when it was stopped.
    const QStringList files = disk.files();
    ASSERT_EQ(files.size(), 1);
    // The packet the download was holding when the stop came is not in the file; only those
    // already queued are.
    EXPECT_EQ(fake_media::checkMp4(files[0].toStdString()).video()->packets, PvProtoSaveMp4::kQueueCapacity);
}

TEST(VodDownload, DestroyingARunningDownloadStopsItFirst) {
    VodRig rig;
    rig.device->setDownloadSdp(0, meltra_test::vodSdpOf(WyvCodecH264, 160, 120));
    meltra_test::pushVodFrames(*rig.device, Queue::Download, pictures(10));
    meltra_test::RecordFolder folder;
    std::vector<bool> finishes;
    {
        // Held by pointer so that the download can be destroyed while events is still there to
        // record the finish it sends on the way out.
        auto dl = std::make_unique<DrevikVodDLThread>();
        DownloadSignals events(*dl);
        dl->bindDevice(rig.facade, 0);
        dl->setSavePath(folder.file("dl"));
        dl->setReadTimeout(30000);
        dl->startDL();
        ASSERT_TRUE(meltra_test::waitFor([&] { return rig.device->downloadReads(0) == 10; }));
        dl.reset();  // waits in an empty read
        finishes = events.seen().finishes;
    }
    EXPECT_EQ(finishes, std::vector<bool>{false});
    // The destructor also has to leave the file behind, closed and under its final place in the
    // folder, just as a stop does.
    EXPECT_EQ(meltra_test::mp4FilesUnder(folder.file(QString())).size(), 1);
}

}  // namespace
