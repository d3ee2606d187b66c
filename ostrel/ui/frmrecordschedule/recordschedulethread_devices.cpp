// Switching the scheduled recording slot of the devices' live threads.
#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "core_video/deviceinterface.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "rcdscthr_log.h"
#include "recordschedulethread.h"
#include "utils/recordfolders.h"

namespace {

constexpr int ConnectedStatus = 1;
// The one slot that the calls below start, stop and query, so a recording in another slot of the
// same thread is not switched by them.
constexpr AbstractVideoThread::RecordType Scheduled = AbstractVideoThread::AUTO_RECORD;

bool isKnownStream(int stream)
{
    return stream == 0 || stream == 1;
}

// The set's thread at `index`, or null (logged) when the set has no such thread.
QSharedPointer<AbstractVideoThread> threadAt(const PtrDevLiveThrSet &set, int index, const QString &sn)
{
    const DevLiveThrSet::Threads threads = set->getChannelThreads();
    if (index < 0 || size_t(index) >= threads.size() || threads[size_t(index)].isNull()) {
        rcdscthr::warn(QStringLiteral("stream %1 beyond the threads of %2, skipped").arg(index).arg(sn));
        return QSharedPointer<AbstractVideoThread>();
    }
    return threads[size_t(index)];
}

QString addressOf(const QSharedPointer<WyvNetDevice> &device)
{
    const WyvDevSrchUserData record = device->getUserData();
    // The length is bounded by the array, so an address that fills it without a terminating zero
    // is not read past its end.
    return QString::fromLatin1(record.address, int(qstrnlen(record.address, sizeof(record.address))));
}

}  // namespace

// Runs again on later ticks, so each step first looks at what is already in place. A device that
// is recording keeps its folder, audio choice and interval until it is stopped; that is why the
// policies call stopRecords before moving to another disk.
void RecordScheduleThread::startRecords(const QString &disk, const RecordSchedule &schedule)
{
    const int stream = schedule.fileConfig.StreamType;
    const bool audio = schedule.fileConfig.SaveAudio;
    const int minutes = schedule.fileConfig.SingleFileMinutes;
    // Minutes become seconds, so 10 gives 600; zero and negative values both give 0.
    const int seconds = minutes > 0 ? minutes * 60 : 0;
    DevLiveThrSetManager *manager = DevLiveThrSetManager::Instance();
    for (const QString &sn : devices_) {
        const QSharedPointer<WyvNetDevice> device = IPCHelper::getAddedDevice(sn);
        if (device.isNull()) {
            // Every continue in this loop also skips the signal at its end, so the state last
            // reported for the device stands.
            continue;
        }
        bool state = false;
        if (device->getConnectStatus() == ConnectedStatus) {
            if (device->getStreamProtocol() != TransDrevik) {
                continue;
            }
            if (!isKnownStream(stream)) {
                rcdscthr::warn(QStringLiteral("stream type %1 unknown, %2 skipped").arg(stream).arg(sn));
                continue;
            }
            QString folder;
            // The folder is settled before any live threads are requested, so a device without a
            // place to record does not cause a new set to be made.
            if (!RecordFolders::deviceFolder(disk, addressOf(device), &folder)) {
                continue;
            }
            PtrDevLiveThrSet set = manager->getVideoThreadSet(device);
            if (set.isNull()) {
                set = manager->newVideoThreadSet(device, device->getStreamProtocol());
            }
            if (set.isNull()) {
                rcdscthr::warn(QStringLiteral("no live threads for ") + sn);
                continue;
            }
            const QSharedPointer<AbstractVideoThread> thread = threadAt(set, stream, sn);
            if (thread.isNull()) {
                continue;
            }
            // A thread that already runs, or whose set is owned, keeps its timeouts and channel
            // and is not started from here.
            if (!thread->isRunning() && !set->isOwned()) {
                thread->setReadTimeout(AppData::VideoReadTimeout);
                thread->setConnectTimeout(AppData::VideoConnectTimeout);
                if (auto *source = dynamic_cast<DeviceInterface *>(thread.data())) {
                    source->setStreamChannel(0, stream);
                }
                thread->start(QThread::InheritPriority);
            }
            // The settings go in before recordStart, and only while the slot is idle, so a running
            // recording is not changed halfway.
            if (!thread->isRecording(Scheduled)) {
                thread->setSaveAudio(Scheduled, audio);
                thread->setSavePath(Scheduled, folder);
                thread->setSaveInterval(Scheduled, seconds);
                thread->recordStart(Scheduled);
            }
            // A slot can be switched on while its thread is not running, so both must hold before
            // the device is reported as recording.
            state = thread->isRunning() && thread->isRecording(Scheduled);
        } else {
            // A device that lost its connection has its slot stopped and is reported as not
            // recording; a later tick starts it again once it is connected.
            stopRecord(device, stream);
        }
        emit IPCEvent::Instance()->sig_updateRecordState(sn, state);
    }
}

void RecordScheduleThread::stopRecord(const QSharedPointer<WyvNetDevice> &device, int streamIndex)
{
    if (device.isNull()) {
        return;
    }
    DevLiveThrSetManager *manager = DevLiveThrSetManager::Instance();
    const PtrDevLiveThrSet set = manager->getVideoThreadSet(device);
    if (set.isNull()) {
        return;
    }
    const QSharedPointer<AbstractVideoThread> thread = threadAt(set, streamIndex, device->serialNumber());
    if (thread.isNull() || !thread->isRecording(Scheduled)) {
        return;
    }
    thread->recordStop(Scheduled);
    // The live thread may still serve others. It is stopped and its set released only when no
    // references are left and the set is not owned; otherwise just the scheduled slot ends.
    if (set->referenceCount() <= 0 && !set->isOwned()) {
        thread->stop();
        manager->releaseVideoThreadSet(set->getDevPtr());
    }
}

void RecordScheduleThread::stopRecords(const RecordSchedule &schedule)
{
    const int stream = schedule.fileConfig.StreamType;
    for (const QString &sn : devices_) {
        // A serial number without an added device gives a null pointer, which stopRecord ignores.
        // The signal still goes out, so its row turns to not recording.
        stopRecord(IPCHelper::getAddedDevice(sn), stream);
        emit IPCEvent::Instance()->sig_updateRecordState(sn, false);
    }
}
