// The recording worker over real device handles (tools/scripted_device): the
// scheduled slot of the live thread records where the worker says, only for
// connected devices of the Drevik transport.
#include <QDirIterator>

#include <gtest/gtest.h>

#include "testsupport/wait_qt.h"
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

using recordtest::Rig;
using Slot = ScriptedDevice::Slot;

struct Camera {
    QSharedPointer<WyvNetDevice> handle;
    ScriptedStreamDevice *device = nullptr;
};

Camera addCamera(const QString &sn, const QString &ip, WyvTransportProtocol transport, bool connected)
{
    ostrel_test::DeviceSpec spec;
    spec.sn = sn;
    spec.ip = ip;
    Camera camera;
    camera.handle = ostrel_test::makeStreamDevice(spec, &camera.device);
    camera.device->setTransport(transport);
    for (Slot slot : {Slot::MediaStart, Slot::MediaStop, Slot::RequestVideoIFrame}) {
        camera.device->setDefault(slot, Success);
    }
    if (connected) {
        camera.device->connectAs(ip);
    }
    IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, camera.handle);
    return camera;
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    return files;
}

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

TEST(RecordDevicesOnVolumes, DISABLED_Record)
{
    Rig rig;
    const QString c = testvolumes::volume(QStringLiteral("c"));
    rig.use(RecordScheduleThread::STOP_RECORD_WHEN_FULL, {c}, c);
    RecordSchedule schedule = AppData::recordSchedule();
    schedule.fileConfig.SaveAudio = false;
    AppData::setRecordSchedule(schedule);

    const Camera drevik = addCamera(QStringLiteral("SN-D4"), QStringLiteral("192.168.1.20"), TransDrevik, true);
    addCamera(QStringLiteral("SN-T1"), QStringLiteral("192.168.1.21"), TransTolvan, true);
    addCamera(QStringLiteral("SN-R2"), QStringLiteral("192.168.1.22"), TransRtsp, true);
    addCamera(QStringLiteral("SN-Q8"), QStringLiteral("192.168.1.23"), TransQorv, true);
    addCamera(QStringLiteral("SN-OFF"), QStringLiteral("192.168.1.24"), TransDrevik, false);
    rig.worker->onAddToRecordSchedule({QStringLiteral("SN-D4"), QStringLiteral("SN-T1"), QStringLiteral("SN-R2"),
                                       QStringLiteral("SN-Q8"), QStringLiteral("SN-OFF"), QStringLiteral("SN-NONE")});
    rig.worker->onStartSchedule();

    rig.worker->onTimerTimeout();
    rig.worker->onTimerTimeout();
    EXPECT_EQ(statesOf(rig.states, QStringLiteral("SN-D4")), (QList<bool>{true, true}));
    for (const char *silent : {"SN-T1", "SN-R2", "SN-Q8", "SN-NONE"}) {
        EXPECT_TRUE(statesOf(rig.states, QString::fromLatin1(silent)).isEmpty()) << silent;
    }
    EXPECT_EQ(statesOf(rig.states, QStringLiteral("SN-OFF")), (QList<bool>{false, false}));

    const PtrDevLiveThrSet set = DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle);
    ASSERT_FALSE(set.isNull());
    const auto thread = set->getChannelThreads().at(0);
    EXPECT_TRUE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    EXPECT_FALSE(thread->isRecording(AbstractVideoThread::MANUAL_RECORD));

    // Pictures make the slot open its file below the device's folder.
    const std::vector<fake_media::Bytes> frames = fake_media::makeH264Frames(50, 64, 48, 5);
    const QString folder = c + QStringLiteral("/Ostrel_Record/192.168.1.20/2026-12-28/live");
    size_t next = 0;
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] {
        drevik.device->pushVideo(0, 0, fake_media::VideoCodec::H264, frames[next % frames.size()], 64, 48,
                                 1000 + 40 * int64_t(next));
        ++next;
        return !filesBelow(folder).isEmpty();
    }));

    // Bad stream types skip the device with a line, and stop nothing.
    schedule = AppData::recordSchedule();
    schedule.fileConfig.StreamType = 5;
    AppData::setRecordSchedule(schedule);
    rig.states.clear();
    rig.worker->onTimerTimeout();
    EXPECT_TRUE(statesOf(rig.states, QStringLiteral("SN-D4")).isEmpty());
    EXPECT_GE(rig.logged(QStringLiteral("stream type 5 unknown")), 1);
    EXPECT_TRUE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    schedule.fileConfig.StreamType = 0;
    AppData::setRecordSchedule(schedule);

    // The user's stop: every listed serial number false once, the slot off,
    // the set released and the file closed under its final name.
    rig.states.clear();
    rig.worker->onStopSchedule();
    EXPECT_EQ(rig.states.count(), 6);
    EXPECT_FALSE(thread->isRecording(AbstractVideoThread::AUTO_RECORD));
    EXPECT_TRUE(DevLiveThrSetManager::Instance()->getVideoThreadSet(drevik.handle).isNull());
    EXPECT_FALSE(AppData::recordSchedule().others.Started);
    ASSERT_TRUE(thread->wait(30000));
    const QStringList files = filesBelow(folder);
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
    const fake_media::Mp4Report report = fake_media::checkMp4(files.at(0).toStdString());
    ASSERT_TRUE(report.opened) << report.error;
    ASSERT_NE(report.video(), nullptr);
}

TEST(RecordDevices, RecordConnectedDrevikDevicesOnly)
{
    const helpertest::ChildResult child =
        testvolumes::runCase({QStringLiteral("c=4096M")}, QStringLiteral("RecordDevicesOnVolumes.DISABLED_Record"));
    ASSERT_TRUE(child.finished) << child.output.constData();
    if (child.exitCode == 77) {
        GTEST_SKIP() << "no private tmpfs volumes here: " << child.output.constData();
    }
    EXPECT_EQ(child.exitCode, 0) << child.output.constData();
}

}  // namespace
