// The recording worker over real device handles (tools/scripted_device): the
// scheduled slot of the live thread records where the worker says, only for
// connected devices of the Drevik transport.
#include <QDirIterator>

#include <gtest/gtest.h>

#include "testsupport/wait_qt.h"
#include "core_live/livevideowidget.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "fake_media/media_source.h"
#include "fake_media/mp4_check.h"
#include "ipc/ipchelper.h"
#include "recordworker_testing.h"
#include "scripted_device/scriptedstreamdevice.h"
#include "support/devicehandles.h"
#include "support/qtprinters.h"
#include "testvolumes/testvolumes.h"

namespace {

using recordtest::filesBelow;
using recordtest::Rig;
using Slot = ScriptedDevice::Slot;

// The handle names the camera to DevLiveThrSetManager, while the raw device pointer scripts the
// same camera. The pointer owns nothing, so it is good only as long as the device object lives.
struct Camera {
    QSharedPointer<WyvNetDevice> handle;
    ScriptedStreamDevice *device = nullptr;
};

// Transport and answers are set before the device enters DEV_LIST_ADDED, so the worker never finds
// a half-prepared camera there. With connected false the device is still listed, but connectAs is
// not called.
Camera addCamera(const QString &sn, const QString &ip, WyvTransportProtocol transport, bool connected)
{
    ostrel_test::DeviceFields wanted;
    wanted.sn = sn;
    wanted.ip = ip;
    Camera camera;
    camera.handle = ostrel_test::makeStreamDevice(wanted, &camera.device);
    camera.device->setTransport(transport);
    // These three slots answer Success by default, so the tests need not script each call made
    // while a recording starts, asks for an I-frame or stops.
    for (Slot slot : {Slot::MediaStart, Slot::MediaStop, Slot::RequestVideoIFrame}) {
        camera.device->setDefault(slot, Success);
    }
    if (connected) {
        camera.device->connectAs(ip);
    }
    IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, camera.handle);
    return camera;
}

// Feeds pictures to the camera until its recording has a file in the folder.
bool pictureUntilAFileIn(const Camera &camera, const QString &folder)
{
    // Static, so the 50 frames are encoded once per process and shared by later calls.
    static const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(50, 64, 48, 5);
    size_t next = 0;
    // The condition does the feeding itself: each poll pushes one frame and then looks for a file.
    // The index wraps while the timestamp keeps growing, so poll 50 sends frame 0 again with 1000
    // + 40 * 50 = 3000. A new call starts again at frame 0 and timestamp 1000.
    return ostrel::testsupport::waitUntilPumping([&] {
        camera.device->pushVideo(0, 0, fake_media::VideoCodec::H264, frames[next % frames.size()], 64, 48,
                                 1000 + 40 * int64_t(next));
        ++next;
        return !filesBelow(folder).isEmpty();
    });
}

// Keeps the order of arrival. An empty result means that no signal named this serial number, which
// the tests tell apart from a signal that carried false.
QList<bool> statesOf(const QSignalSpy &states, const QString &sn)
{
    QList<bool> out;
    for (const QList<QVariant> &state : states) {
        if (state.at(0).toString() == sn) {
            out.append(state.at(1).toBool());
        }
    }
    return out;
}

// The DISABLED_ prefix keeps the case out of a plain run, since it needs a mounted volume "c".
// RecordConnectedDrevikDevicesOnly below runs it by name with that volume.
TEST(RecordDevicesOnVolumes, DISABLED_Record)
{
    Rig rig;
    const QString c = testvolumes::volume(QStringLiteral("c"));
    rig.use(RecordScheduleThread::STOP_RECORD_WHEN_FULL, {c}, c);
    RecordSchedule schedule = AppData::recordSchedule();
    schedule.fileConfig.SaveAudio = false;
    schedule.fileConfig.SingleFileMinutes = -5;  // stored nonsense: no split
    AppData::setRecordSchedule(schedule);

    // Only SN-D4 meets both conditions. The next three are connected but use other transports,
    // SN-OFF has the right transport but no connection, and SN-NONE is scheduled below without any
    // device behind it.
    const Camera drevik = addCamera(QStringLiteral("SN-D4"), QStringLiteral("192.168.1.20"), TransDrevik, true);
    addCamera(QStringLiteral("SN-T1"), QStringLiteral("192.168.1.21"), TransTolvan, true);
    addCamera(QStringLiteral("SN-R2"), QStringLiteral("192.168.1.22"), TransRtsp, true);
    addCamera(QStringLiteral("SN-Q8"), QStringLiteral("192.168.1.23"), TransQorv, true);
    addCamera(QStringLiteral("SN-OFF"), QStringLiteral("192.168.1.24"), TransDrevik, false);
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-D4"), QStringLiteral("SN-T1"), QStringLiteral("SN-R2"),
                                       QStringLiteral("SN-Q8"), QStringLiteral("SN-OFF"), QStringLiteral("SN-NONE")});
    rig.worker->onStartSchedule();

    // Two ticks show that the state is reported on every tick and not only when it changes, hence
    // {true, true} for the recording camera.
    rig.worker->onTimerTimeout();
    rig.worker->onTimerTimeout();
    EXPECT_EQ(statesOf(rig.states, QStringLiteral("SN-D4")), (QList<bool>{true, true}));
    // Other transports and unknown serial numbers are passed over without a signal, unlike the
    // disconnected Drevik device, which reports false on each tick.
    for (const char *silent : {"SN-T1", "SN-R2", "SN-Q8", "SN-NONE"}) {
        EXPECT_TRUE(statesOf(rig.states, QString::fromLatin1(silent)).isEmpty()) << silent;
    }
    EXPECT_EQ(statesOf(rig.states, QStringLiteral("SN-OFF")), (QList<bool>{false, false}));

    // No live cell exists in this case, so the set found here was brought about by the schedule
    // alone.
    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle);
    ASSERT_FALSE(set.isNull());
    const auto thread = set->getChannelThreads().at(0);
    EXPECT_TRUE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    EXPECT_FALSE(thread->isRecording(AbstractVideoThread::MANUAL_RECORD));
    // The stored -5 minutes reach the slot as 0, where the default of 10 minutes gives 600 in the
    // live cell case.
    EXPECT_EQ(thread->getSaveInterval(AbstractVideoThread::AUTO_RECORD), 0);

    // Pictures make the slot open its file below the device's folder.
    const QString folder = c + QStringLiteral("/Ostrel_Record/192.168.1.20/2026-12-28/live");
    ASSERT_TRUE(pictureUntilAFileIn(drevik, folder));

    // Bad stream types skip the device with a line, and stop nothing.
    schedule = AppData::recordSchedule();
    schedule.fileConfig.StreamType = 5;
    AppData::setRecordSchedule(schedule);
    // Cleared so that the next check sees this tick's signals only; the two earlier true states
    // would hide the silence.
    rig.states.clear();
    rig.worker->onTimerTimeout();
    EXPECT_TRUE(statesOf(rig.states, QStringLiteral("SN-D4")).isEmpty());
    EXPECT_GE(rig.logged(QStringLiteral("stream type 5 unknown")), 1);
    // The skipped device gets no false state either, and the recording begun by the earlier ticks
    // goes on.
    EXPECT_TRUE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    schedule.fileConfig.StreamType = 0;
    AppData::setRecordSchedule(schedule);

    // The user's stop: every listed serial number false once, the slot off,
    // the set released and the file closed under its final name.
    rig.states.clear();
    rig.worker->onStopSchedule();
    // Six is the number of serial numbers passed to onAddToRecordSchedule, so the stop also
    // reports those that the ticks kept silent about, SN-NONE among them.
    EXPECT_EQ(rig.states.count(), 6);
    EXPECT_FALSE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    EXPECT_TRUE(DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle).isNull());
    EXPECT_FALSE(AppData::recordSchedule().others.Started);
    // The stop only asks the thread to end. Its file must be closed before the folder is listed
    // and the MP4 is opened, so the test waits up to 30 seconds here.
    ASSERT_TRUE(thread->wait(30000));
    const QStringList files = filesBelow(folder);
    // A single file shows that the negative minutes caused no split and that no temporary file
    // stayed beside the finished one.
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
    const fake_media::Mp4Report report = fake_media::checkMp4(files.at(0).toStdString());
    ASSERT_TRUE(report.opened) << report.error;
    // A file can open and still hold no pictures, so the video track is checked on its own.
    ASSERT_NE(report.video(), nullptr);
}

void runCase(const QStringList &volumes, const char *name)
{
    // The name must equal the part of the test's name after DISABLED_, because the full test name
    // is put together from it.
    testvolumes::expectCasePasses(volumes, QStringLiteral("RecordDevicesOnVolumes.DISABLED_") + QString::fromLatin1(name));
}

TEST(RecordDevices, RecordConnectedDrevikDevicesOnly)
{
    // 4096 MiB stays well above the 3072 that the worker wants free, so the disk policy does not
    // interfere with this case.
    runCase({QStringLiteral("c=4096M")}, "Record");
}

// A full disk under the override policy that deleting its recordings
// cannot bring to the threshold: the file being recorded is older by name
// than every other, and neither it nor the other one goes.
TEST(RecordDevicesOnVolumes, DISABLED_TheFileBeingRecordedSurvives)
{
    Rig rig;
    const QString c = testvolumes::volume(QStringLiteral("c"));
    // With c as the only disk, the override policy has nowhere to move and can only try to free
    // space.
    rig.use(RecordScheduleThread::OVERRIDE_RECORD_WHEN_FULL, {c}, c);
    const Camera drevik = addCamera(QStringLiteral("SN-D5"), QStringLiteral("192.168.1.30"), TransDrevik, true);
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-D5")});
    rig.worker->onStartSchedule();
    rig.worker->onTimerTimeout();
    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle);
    ASSERT_FALSE(set.isNull());
    const auto thread = set->getChannelThreads().at(0);

    const QString folder = c + QStringLiteral("/Ostrel_Record/192.168.1.30/2026-12-28/live");
    ASSERT_TRUE(pictureUntilAFileIn(drevik, folder));
    // Taken before the second file is written, so index 0 can only be the file being recorded.
    const QString recording = filesBelow(folder).at(0);
    const QString later = c + QStringLiteral("/Ostrel_Record/192.168.1.30/2026-12-28/live/20261228T130000.mp4");
    // Two MiB bring the 3073 MiB volume to 3071 free at most, under the 3072 limit. Deleting this
    // file would give back no more than 3073, far from the more than 5120 that clean-up has to
    // reach, so nothing may be deleted.
    ASSERT_TRUE(recordtest::writeFile(later, 2 * 1048576));

    rig.worker->onTimerTimeout();
    EXPECT_TRUE(QFileInfo::exists(recording)) << recording.toStdString();
    EXPECT_TRUE(QFileInfo::exists(later));
    EXPECT_EQ(rig.logged(QStringLiteral("no record disk can be freed by deleting recordings")), 1);
    EXPECT_EQ(rig.logged(QStringLiteral("there is no record file to remvoe")), 1);
    // Counted before onStopSchedule is called, so this one signal comes from the tick's own
    // decision to give up.
    EXPECT_EQ(rig.stopped.count(), 1);
    rig.worker->onStopSchedule();
    // The thread names its closed file by the test's clock: it ends before the clock goes.
    ASSERT_TRUE(thread->wait(30000));
}

TEST(RecordDevices, TheFileBeingRecordedIsNeverDeleted)
{
    // One MiB above the limit lets the first tick start the recording; the file written later in
    // the case takes the volume below it.
    runCase({QStringLiteral("c=3073M")}, "TheFileBeingRecordedSurvives");
}

// A live cell showing the same stream: the schedule's stop leaves its
// thread running, and the cell's own stop leaves the scheduled recording on.
TEST(RecordDevicesOnVolumes, DISABLED_SharedWithALiveCell)
{
    Rig rig;
    const QString c = testvolumes::volume(QStringLiteral("c"));
    rig.use(RecordScheduleThread::STOP_RECORD_WHEN_FULL, {c}, c);
    const Camera drevik = addCamera(QStringLiteral("SN-D6"), QStringLiteral("192.168.1.40"), TransDrevik, true);
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-D6")});
    rig.worker->onStartSchedule();

    // The cell starts before the first tick, so the thread already runs for the cell when the
    // schedule joins it.
    auto cell = std::make_unique<LiveVideoWidget>(TransDrevik);
    ASSERT_TRUE(cell->init(drevik.handle, 0, 1));
    ASSERT_TRUE(cell->start());
    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle);
    ASSERT_FALSE(set.isNull());
    const auto thread = set->getChannelThreads().at(0);
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return thread->isRunning(); }));

    rig.worker->onTimerTimeout();
    EXPECT_TRUE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    EXPECT_EQ(thread->getSaveInterval(AbstractVideoThread::AUTO_RECORD), 600);  // the stored 10 minutes
    rig.worker->onStopSchedule();
    EXPECT_FALSE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    EXPECT_TRUE(thread->isRunning());
    // The manager still hands out the same set because the cell uses it. In the Record case, where
    // nobody else did, it is null after the stop.
    EXPECT_EQ(DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle), set);

    rig.worker->onStartSchedule();
    rig.worker->onTimerTimeout();
    ASSERT_TRUE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    cell->stop(false);
    // Lets events queued by the cell's stop run first, so a stop of the shared thread that arrives
    // late would be seen by the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(thread->isRunning());
    EXPECT_TRUE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    // From here on the schedule is the only user left, so its stop below must end the thread and
    // release the set.
    cell.reset();

    rig.worker->onStopSchedule();
    ASSERT_TRUE(thread->wait(30000));
    EXPECT_TRUE(DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle).isNull());
}

TEST(RecordDevices, ALiveCellKeepsItsThreadAndTheScheduleItsRecording)
{
    runCase({QStringLiteral("c=4096M")}, "SharedWithALiveCell");
}

// Override moving to another disk: the recording stops on the full disk and
// starts again on the new one within the same tick.
TEST(RecordDevicesOnVolumes, DISABLED_OverrideMovesTheRecording)
{
    Rig rig;
    const QString c = testvolumes::volume(QStringLiteral("c"));
    const QString d = testvolumes::volume(QStringLiteral("d"));
    rig.use(RecordScheduleThread::OVERRIDE_RECORD_WHEN_FULL, {c, d}, c);
    const Camera drevik = addCamera(QStringLiteral("SN-D7"), QStringLiteral("192.168.1.50"), TransDrevik, true);
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-D7")});
    rig.worker->onStartSchedule();
    rig.worker->onTimerTimeout();
    // Kept so that the old thread can still be checked after the move, when the manager returns
    // another set for the same device.
    const auto first = DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle)->getChannelThreads().at(0);
    ASSERT_TRUE(pictureUntilAFileIn(drevik, c + QStringLiteral("/Ostrel_Record/192.168.1.50")));

    ASSERT_TRUE(recordtest::writeFile(c + QStringLiteral("/ballast"), 2 * 1048576));  // c falls under 3072
    rig.states.clear();
    rig.worker->onTimerTimeout();
    EXPECT_EQ(rig.curDisk(), d);
    // The order matters: false is the stop on c, and true is the new start on d, both from this
    // single tick.
    EXPECT_EQ(statesOf(rig.states, QStringLiteral("SN-D7")), (QList<bool>{false, true}));
    EXPECT_FALSE(first->isRecording(AbstractVideoThread::AUTO_RECORD));
    ASSERT_TRUE(first->wait(30000));
    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle);
    ASSERT_FALSE(set.isNull());
    // The first thread no longer records and this one does, so the two are different threads
    // although the camera is the same.
    const auto second = set->getChannelThreads().at(0);
    EXPECT_TRUE(second->isRecording(AbstractVideoThread::AUTO_RECORD));
    ASSERT_TRUE(pictureUntilAFileIn(drevik, d + QStringLiteral("/Ostrel_Record/192.168.1.50")));

    rig.worker->onStopSchedule();
    ASSERT_TRUE(second->wait(30000));
}

TEST(RecordDevices, OverrideRestartsTheRecordingOnTheNewDisk)
{
    // c is one MiB over the 3072 limit until the ballast is written, and d is just over the 5120
    // that the override policy asks of a new disk.
    runCase({QStringLiteral("c=3073M"), QStringLiteral("d=5121M")}, "OverrideMovesTheRecording");
}

}  // namespace
