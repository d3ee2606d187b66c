#include "storeddevicesrestore.h"

#include <QStringList>
#include <QTimer>

#include <utility>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "storeddevicerecord.h"
#include "tarvlog/logger.h"

StoredDevicesRestore::StoredDevicesRestore(Later later) : later(std::move(later))
{
    if (!this->later) {
        this->later = [](int delayMs, std::function<void()> action) { QTimer::singleShot(delayMs, std::move(action)); };
    }
}

void StoredDevicesRestore::run()
{
    if (AppData::LoginMethod.load() != 0) {
        return;
    }
    IPCEvent *hub = IPCEvent::Instance();
    for (const GroupPara &group : IPCHelper::getGroups()) {
        emit hub->sig_addGroup(group.name);
    }
    restoreDevices();
    if (AppData::recordSchedule().others.Started) {
        emit hub->sig_recordScheduleStarted();
    }
    restorePatrol();
}

void StoredDevicesRestore::restoreDevices()
{
    IPCEvent *hub = IPCEvent::Instance();
    QStringList scheduled;
    for (const DbDevice &row : IPCHelper::getDbDevices()) {
        if (!storeddevice::isRestorable(row)) {
            continue;
        }
        const IPCHelper::DevicePtr dev = storeddevice::deviceOf(row);
        if (!IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev)) {
            LOG_CWARNING("main").noquote() << "(frmostrel)"
                                           << QStringLiteral("[%1] stored device not restored").arg(row.basic.SN);
            continue;
        }
        emit hub->sig_addDevice(dev->getGroupName(), dev->serialNumber());

        const DeviceOpState &op = row.opState;
        if (op.InPreview && op.PreviewWindowId >= 0 && op.PreviewWindowId < AppData::MaxWindows) {
            const QString sn = row.basic.SN;
            const int cell = op.PreviewWindowId;
            later(kPreviewDelayMs, [sn, cell] {
                emit IPCEvent::Instance()->sig_startPreviewDevice(sn, kPreviewByCell, cell);
            });
        }
        if (op.InRecordSchedule) {
            scheduled << row.basic.SN;
        }
    }
    if (!scheduled.isEmpty()) {
        emit hub->sig_addToRecordSchedule(scheduled);
    }
}

void StoredDevicesRestore::restorePatrol()
{
    const PatrolPara patrol = AppData::patrolPara();
    if (patrol.State == 1) {
        later(kPatrolDelayMs, [] { emit IPCEvent::Instance()->sig_startPatrolAll(); });
    } else if (patrol.State == 2) {
        const QString group = patrol.Group;
        later(kPatrolDelayMs, [group] { emit IPCEvent::Instance()->sig_startPatrolGroup(group); });
    }
}
