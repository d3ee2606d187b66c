// The recording worker end to end: the fake Drevik camera streams H.264 on
// 127.0.0.1 to the real Drevik device class, and the scheduled slot writes
// an MP4 below the record disk that reads back at the stream's size.
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

#include <cstring>

#include <unistd.h>

#include <gtest/gtest.h>

#include "cameras/drevikcamerarig.h"
#include "fake_media/mp4_check.h"
#include "ipc/ipchelper.h"
#include "recordworker_testing.h"
#include "testsupport/wait_qt.h"
#include "testvolumes/testvolumes.h"

namespace {

using recordtest::filesBelow;
using recordtest::Rig;

// Adds up the sizes of all files, so the waits below see growth wherever it happens. No files at
// all gives 0, which lets a wait start before the first file exists.
qint64 sizeOf(const QStringList &files)
{
    qint64 total = 0;
    for (const QString &file : files) {
        total += QFileInfo(file).size();
    }
    return total;
}

// The fake camera's stream: `count` H.264 pictures with their sound.
meltra_test::DrevikCameraStream streamOf(int count)
{
    meltra_test::DrevikCameraStream stream;
    // One sound frame is made for each picture, so both run out together. The picture size is the
    // stream's own default, which the finished file is compared with later.
    stream.video = fake_media::makeH264Frames(count, stream.width, stream.height, 25);
    stream.audio = fake_media::makeG711Frames(count, 320, fake_media::G711Law::MuLaw);
    return stream;
}

// The camera's device at 127.0.0.1 in the added devices; false when it did not log in.
bool addOnLoopback(const meltra_test::DrevikCameraRig &camera)
{
    if (camera.facade().isNull()) {
        return false;
    }
    WyvDevSrchUserData record = camera.facade()->getUserData();
    // Changes a local copy, which takes effect through setUserData(). That happens before the
    // device is inserted, and the recordings then go below a folder named 127.0.0.1. strncpy fills
    // the rest of the copied range with zeros, so no tail of a longer address remains.
    std::strncpy(record.address, "127.0.0.1", sizeof record.address - 1);
    camera.facade()->setUserData(record);
    return IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, camera.facade());
}

TEST(RecordCameraOnVolumes, DISABLED_RecordsTheCamerasStream)
{
    const meltra_test::DrevikCameraStream stream = streamOf(500);
    meltra_test::DrevikCameraRig camera(stream);
    ASSERT_TRUE(addOnLoopback(camera));
    const QString sn = camera.facade()->serialNumber();

    Rig rig;
    const QString c = testvolumes::volume(QStringLiteral("c"));
    rig.use(RecordScheduleThread::STOP_RECORD_WHEN_FULL, {c}, c);
    rig.worker->onAddToRecordSchedule({sn});
    rig.worker->onStartSchedule();

    const QString folder = c + QStringLiteral("/Ostrel_Record/127.0.0.1/2026-12-28/live");
    rig.worker->onTimerTimeout();
    rig.worker->onTimerTimeout();
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return sizeOf(filesBelow(folder)) > 0; }, 60000))
        << "the camera sent " << camera.sentVideoFrames() << " pictures";
    // A first size above zero could be a header alone. Further growth shows that pictures keep
    // coming in.
    const qint64 first = sizeOf(filesBelow(folder));
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return sizeOf(filesBelow(folder)) > first; }, 60000));

    // The thread is fetched while the schedule still runs, so that it can be waited for after the
    // stop. Until it has ended the MP4 may not be closed, and reading it would be too early.
    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(camera.facade());
    ASSERT_FALSE(set.isNull());
    const auto thread = set->getChannelThreads().at(0);
    rig.worker->onStopSchedule();
    ASSERT_TRUE(thread->wait(30000));

    const QStringList files = filesBelow(folder);
    ASSERT_EQ(files.size(), 1);
    const fake_media::Mp4Report report = fake_media::checkMp4(files.at(0).toStdString());
    ASSERT_TRUE(report.opened) << report.error;
    ASSERT_NE(report.video(), nullptr);
    EXPECT_EQ(report.video()->codec, "h264");
    EXPECT_EQ(report.video()->width, stream.width);
    EXPECT_EQ(report.video()->height, stream.height);
}

// Runs the disabled case above with a volume c of 4096M, so the recording goes to a disk of known
// size and not to the machine's own.
TEST(RecordCamera, RecordsTheCamerasStreamOnTheRecordDisk)
{
    testvolumes::expectCasePasses({QStringLiteral("c=4096M")}, QStringLiteral("RecordCameraOnVolumes.DISABLED_RecordsTheCamerasStream"));
}

// ---- a recording cut by SIGKILL ----

const char kReady[] = "RECORDING-READY";

// The recorder and the supervisor both take the path from here, so the two processes look in the
// same folder.
QString liveFolder()
{
    return testvolumes::volume(QStringLiteral("c")) + QStringLiteral("/Ostrel_Record/127.0.0.1/2026-12-28/live");
}

// A fragmented MP4 gets one moof box for each finished fragment, so the count tells how much of a
// file can be read while it is still being written.
int fragmentsOf(const QString &path)
{
    return fake_media::checkMp4(path.toStdString()).moofBoxes;
}

// The recorder: one file closed by leaving the span and coming back, then
// the next one records until the process is killed.
TEST(RecordCameraOnVolumes, DISABLED_RecordUntilKilled)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the supervisor reads as it goes
    // Far more pictures than the 500 of the test above, because this stream has to fill two files
    // and last until the kill.
    meltra_test::DrevikCameraRig camera(streamOf(3000));
    ASSERT_TRUE(addOnLoopback(camera));

    Rig rig;
    const QString c = testvolumes::volume(QStringLiteral("c"));
    rig.use(RecordScheduleThread::STOP_RECORD_WHEN_FULL, {c}, c);
    RecordSchedule schedule = AppData::recordSchedule();
    // The span is in minutes of the day: 600 is 10:00 and 780 is 13:00. 28 December 2026 is a
    // Monday, so 12:00 lies inside, 13:00 is already outside, and 12:01 is inside again.
    schedule.timeConfig.Monday = {RecordTimeSpan{600, 780}};
    AppData::setRecordSchedule(schedule);
    rig.worker->onAddToRecordSchedule({camera.facade()->serialNumber()});
    rig.worker->onStartSchedule();

    recordtest::clockNow() = QDateTime(QDate(2026, 12, 28), QTime(12, 0));
    rig.worker->onTimerTimeout();
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping(
        [&] {
            const QStringList files = filesBelow(liveFolder());
            return files.size() == 1 && fragmentsOf(files.at(0)) >= 2;
        },
        60000));
    const auto first = DevLiveThrSetManager::Instance()->getVideoThreadSet(camera.facade())->getChannelThreads().at(0);

    recordtest::clockNow() = QDateTime(QDate(2026, 12, 28), QTime(13, 0));
    rig.worker->onTimerTimeout();
    // The first file has to be closed before the clock goes back, or the next tick would meet a
    // recording that is still ending.
    ASSERT_TRUE(first->wait(30000));

    recordtest::clockNow() = QDateTime(QDate(2026, 12, 28), QTime(12, 1));
    rig.worker->onTimerTimeout();
    const QString open = liveFolder() + QStringLiteral("/20261228T120100.mp4");
    // Four fragments are on the disk before the supervisor is told, one more than it asks for
    // after the kill.
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return fragmentsOf(open) >= 4; }, 60000));
    std::printf("%s\n", kReady);
    std::fflush(stdout);
    // Ends only by the supervisor's SIGKILL; a supervisor gone without it
    // ends the wait.
    const pid_t supervisor = getppid();
    EXPECT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return getppid() != supervisor; }, 120000));
}

// With countFrames, ffprobe decodes the whole file and must print no error. Without it the exit
// code alone decides, so messages about a cut end are allowed. A missing ffprobe or one that takes
// over 60 seconds gives false.
bool probesClean(const QString &path, bool countFrames)
{
    QProcess probe;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    if (countFrames) {
        args << QStringLiteral("-count_frames");
    }
    probe.start(QStringLiteral("ffprobe"), args << path);
    if (!probe.waitForFinished(60000)) {
        return false;
    }
    const QByteArray errors = probe.readAllStandardError();
    return probe.exitCode() == 0 && (!countFrames || errors.isEmpty());
}

// The supervisor, in the same volumes: kills the recorder and reads what it left.
TEST(RecordCameraOnVolumes, DISABLED_KillWhileRecording)
{
    helpertest::ensureApp();
    // The same executable runs the recorder's case, with an environment that lets it use the
    // volumes this process already has.
    std::unique_ptr<QProcess> recorder(
        helpertest::startChild(helpertest::selfExe(), QStringLiteral("RecordCameraOnVolumes.DISABLED_RecordUntilKilled"),
                               helpertest::childEnvironment("testvolumes")));
    QByteArray said;
    const bool ready = ostrel::testsupport::waitUntilPumping(
        [&] {
            said += recorder->readAll();
            // A recorder that quits early also ends the wait, so its output is reported at once;
            // the assertion below tells this from a real ready line.
            return said.contains(kReady) || recorder->state() == QProcess::NotRunning;
        },
        120000);
    ASSERT_TRUE(ready && said.contains(kReady)) << said.constData();
    // On Unix this sends SIGKILL, which a process can't catch, so the recorder gets no chance to
    // finish its open file.
    recorder->kill();
    ASSERT_TRUE(recorder->waitForFinished(30000));

    QStringList closed;
    QString open;
    for (const QString &file : filesBelow(liveFolder())) {
        // A closed file has its end stamp and channel added after an underscore. The working name,
        // such as 20261228T120100, has none.
        if (QFileInfo(file).completeBaseName().contains(QLatin1Char('_'))) {
            closed << file;
        } else {
            open = file;
        }
    }
    ASSERT_EQ(closed.size(), 1) << said.constData();
    EXPECT_TRUE(probesClean(closed.at(0), true)) << closed.at(0).toStdString();
    ASSERT_EQ(open, liveFolder() + QStringLiteral("/20261228T120100.mp4")) << "the cut file keeps its working name";
    EXPECT_TRUE(probesClean(open, false));
    const fake_media::Mp4Report cut = fake_media::checkMp4(open.toStdString(), true);
    ASSERT_TRUE(cut.opened) << cut.error;
    EXPECT_GE(cut.moofBoxes, 3);
    ASSERT_NE(cut.video(), nullptr);
    EXPECT_TRUE(cut.video()->startsWithKey);
    EXPECT_GT(cut.video()->decodedPictures, 0);

    // A fresh worker treats the cut file as a recording: the stray-file
    // step of a full disk leaves it, and the search moves on to d.
    ASSERT_TRUE(recordtest::writeFile(testvolumes::volume(QStringLiteral("c")) + QStringLiteral("/ballast"),
                                      40 * 1048576));
    Rig rig;
    const QString c = testvolumes::volume(QStringLiteral("c"));
    const QString d = testvolumes::volume(QStringLiteral("d"));
    // The mode that may remove old recordings makes this the stricter check: the worker has to
    // move from c to d and still leave both files on c in place.
    rig.use(RecordScheduleThread::OVERRIDE_RECORD_WHEN_FULL, {c, d}, c);
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.curDisk(), d);
    EXPECT_TRUE(QFileInfo::exists(open));
    EXPECT_TRUE(QFileInfo::exists(closed.at(0)));
}

// The second volume, d, is there for the last step, in which the fresh worker finds c full and
// needs somewhere to go.
TEST(RecordCamera, AKilledRecordingLeavesReadableFiles)
{
    testvolumes::expectCasePasses({QStringLiteral("c=3100M"), QStringLiteral("d=5121M")},
                             QStringLiteral("RecordCameraOnVolumes.DISABLED_KillWhileRecording"), 280000);
}

}  // namespace
