#include "diskspacemonitor.h"

#include "app/appdata.h"
#include "core_live/videothrmux/devlivethrset.h"
#include "core_live/videothrmux/devlivethrsetmanager.h"
#include "core_videobase/abstractvideothread.h"
#include "helper/sharedinstance.h"
#include "ipc/workerthread.h"
#include "utils/diskinfohelper.h"

DiskSpaceMonitor *DiskSpaceMonitor::Instance()
{
    return varnel::SharedInstance<DiskSpaceMonitor>::get();
}

DiskSpaceMonitor::DiskSpaceMonitor() = default;

DiskSpaceMonitor::~DiskSpaceMonitor()
{
    stop();
}

void DiskSpaceMonitor::start()
{
    workerthread::start(this, &thread);
}

void DiskSpaceMonitor::stop()
{
    workerthread::stop(&thread);
}

void DiskSpaceMonitor::onStarted()
{
    checkTimer.reset(clock->makeTimer());
    connect(checkTimer.data(), &ClockTimer::timeout, this, &DiskSpaceMonitor::onTimeout, Qt::UniqueConnection);
    checkTimer->start(CheckIntervalMs);

    detectTimer.reset(clock->makeTimer());
    connect(detectTimer.data(), &ClockTimer::timeout, this, &DiskSpaceMonitor::onTimeout, Qt::UniqueConnection);
    detectTimer->setSingleShot(true);
    detectTimer->setInterval(DetectDelayMs);

    connect(this, &DiskSpaceMonitor::sig_diskSpaceDetect, this, &DiskSpaceMonitor::onDiskSpaceDetect,
            Qt::UniqueConnection);
}

void DiskSpaceMonitor::onFinished()
{
    if (checkTimer) {
        checkTimer->stop();
    }
    if (detectTimer) {
        detectTimer->stop();
    }
    checkTimer.reset();
    detectTimer.reset();
}

void DiskSpaceMonitor::onDiskSpaceDetect()
{
    if (!detectTimer || !checkTimer) {
        return;
    }
    detectTimer->start();
    checkTimer->start();
}

bool DiskSpaceMonitor::liveRecording()
{
    for (const PtrDevLiveThrSet &set : DevLiveThrSetManager::Instance()->getDevLiveThrs()) {
        if (!set) {
            continue;
        }
        for (const QSharedPointer<AbstractVideoThread> &thr : set->getChannelThreads()) {
            if (thr && thr->isRecording(AbstractVideoThread::MANUAL_RECORD)) {
                return true;
            }
        }
    }
    return false;
}

void DiskSpaceMonitor::onTimeout()
{
    ++checks;
    if (!liveRecording() && !AppData::PlaybackSaving.load() && !AppData::RecordDownloading.load()) {
        return;
    }
    ++queries;
    if (DiskInfoHelper::Instance()->getFreeSpaceMB(AppData::recordPath()) < ThresholdMB) {
        emit sig_diskNoSpaceLeft();
    }
}
