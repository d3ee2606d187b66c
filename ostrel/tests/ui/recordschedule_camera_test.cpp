// The recording worker end to end: the fake Drevik camera streams H.264 on
// 127.0.0.1 to the real Drevik device class, and the scheduled slot writes
// an MP4 below the record disk that reads back at the stream's size.
#include <QDirIterator>
#include <QFileInfo>

#include <cstring>

#include <gtest/gtest.h>

#include "cameras/drevikcamerarig.h"
#include "fake_media/mp4_check.h"
#include "ipc/ipchelper.h"
#include "recordworker_testing.h"
#include "testsupport/wait_qt.h"
#include "testvolumes/testvolumes.h"

namespace {

using recordtest::Rig;

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    return files;
}

qint64 sizeOf(const QStringList &files)
{
    qint64 total = 0;
    for (const QString &file : files) {
        total += QFileInfo(file).size();
    }
    return total;
}

TEST(RecordCameraOnVolumes, DISABLED_RecordsTheCamerasStream)
{
    meltra_test::DrevikCameraStream stream;
    stream.video = fake_media::makeH264Frames(500, stream.width, stream.height, 25);
    stream.audio = fake_media::makeG711Frames(500, 320, fake_media::G711Law::MuLaw);
    meltra_test::DrevikCameraRig camera(stream);
    ASSERT_FALSE(camera.facade().isNull());
    WyvDevSrchUserData record = camera.facade()->getUserData();
    std::strncpy(record.address, "127.0.0.1", sizeof record.address - 1);
    camera.facade()->setUserData(record);
    const QString sn = camera.facade()->serialNumber();
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, camera.facade()));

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
    const qint64 first = sizeOf(filesBelow(folder));
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return sizeOf(filesBelow(folder)) > first; }, 60000));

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

TEST(RecordCamera, RecordsTheCamerasStreamOnTheRecordDisk)
{
    const helpertest::ChildResult child = testvolumes::runCase(
        {QStringLiteral("c=4096M")}, QStringLiteral("RecordCameraOnVolumes.DISABLED_RecordsTheCamerasStream"));
    ASSERT_TRUE(child.finished) << child.output.constData();
    if (child.exitCode == 77) {
        GTEST_SKIP() << "no private tmpfs volumes here: " << child.output.constData();
    }
    EXPECT_EQ(child.exitCode, 0) << child.output.constData();
}

}  // namespace
