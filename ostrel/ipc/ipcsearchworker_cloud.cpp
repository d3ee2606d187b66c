// The platform login's search: the account's device list read on a pool
// thread, each device merged into the tables, and added devices that the
// list stopped naming reported lost.

#include "ipcsearchworker.h"

#include <QThread>
#include <QThreadPool>

#include "app/appdata.h"
#include "core_base/wyvtickcount.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_facade/wyvnetdevice.h"
#include "ipcevent.h"
#include "ipchelper.h"
#include "ipcsearchworker_log.h"

namespace {

constexpr int kReadyPollMs = 100;
constexpr int kReadyPolls = 22;

QString defaultGroup()
{
    QString name = QStringLiteral("Default");
    IPCHelper::translateDefaultGroupName(name);
    return name;
}

}  // namespace

void IPCSearchWorker::onCloudSearchTimeout()
{
    // A list answer slower than the period would otherwise let two cycles
    // merge the same ids at once.
    if (cloudCycleRunning.exchange(true)) {
        ischwk::debug(QStringLiteral("cloud search still running, cycle skipped"));
        return;
    }
    QThreadPool::globalInstance()->start([this] {
        runCloudCycle();
        cloudCycleRunning = false;
    });
}

void IPCSearchWorker::runCloudCycle()
{
    QorvNetSDK *sdk = QorvNetSDK::Instance();
    for (int polls = 0; polls < kReadyPolls && !sdk->isReady(); ++polls) {
        QThread::msleep(kReadyPollMs);
    }
    QList<QorvDeviceParam> list;
    if (sdk->httpGetDevices(list) != 0) {
        return;
    }
    for (const QorvDeviceParam &param : qAsConst(list)) {
        onQorvaneDeviceSrched(param);
    }

    const uint64_t now = WyvTickCount::now();
    const uint64_t lossAge = uint64_t(std::max(0, AppData::SearchLostTimeout));
    for (const DevicePtr &device : IPCHelper::getAllDevices()) {
        if (!device) {
            continue;
        }
        const QorvDeviceParam param = device->getParam();
        if (!(now > param.foundTick && now - param.foundTick > lossAge)) {
            continue;
        }
        ischwk::warn(QStringLiteral("%1 --> search timeout").arg(param.did));
        const bool wasThere = !IPCHelper::getDevice(DEV_LIST_SEARCHED, param.did).isNull();
        IPCHelper::removeDevice(DEV_LIST_SEARCHED, param.did);
        if (wasThere) {
            emit IPCEvent::Instance()->sig_removeDevice(param.did);
            emit IPCEvent::Instance()->sig_deviceLost(param.did);
        }
    }
}

void IPCSearchWorker::onQorvaneDeviceSrched(QorvDeviceParam param)
{
    const QString id = param.did;
    if (id.isEmpty()) {
        ischwk::warn(QStringLiteral("cloud device without id dropped"));
        return;
    }
    // The lookup and the creation are one step: the cycle on its pool thread
    // and the queued list path may bring one new id at the same time.
    std::lock_guard<std::mutex> lock(cloudMutex);
    if (const DevicePtr known = IPCHelper::getDevice(DEV_LIST_ADDED, id)) {
        const DevicePtr &device = known;
        // A record read before the one the device holds (a queued answer
        // that waited behind a whole list cycle) is older news: taken, it
        // would set the device's finding back and have it reported lost.
        if (param.foundTick < device->getParam().foundTick) {
            ischwk::debug(QStringLiteral("%1: an older record dropped").arg(id));
            return;
        }
        if (param.onoffLine == 0) {
            param.onoffLine = device->getParam().onoffLine;
        }
        // The state is in place before anyone hears of the device.
        IPCHelper::setCloudDeviceOffline(id, param.onoffLine == 1);
        device->setParam(param);
        const QString alias = device->getAlias();
        if (param.name != alias) {
            ischwk::info(QStringLiteral("%1 rename: %2 --> %3").arg(device->serialNumber(), alias, param.name));
            device->setAlias(param.name);
            emit IPCEvent::Instance()->sig_deviceNameChanged(device->serialNumber(), param.name);
        }
    } else {
        auto device = DevicePtr::create(ProtoQorv, 1, 1);
        if (param.onoffLine == 0) {
            param.onoffLine = 1;
        }
        IPCHelper::setCloudDeviceOffline(id, param.onoffLine == 1);
        device->setParam(param);
        IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, device);
        IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, device);
        const QString group = defaultGroup();
        device->setGroupName(group);
        device->setAlias(param.name);
        if (IPCHelper::getGroups().isEmpty()) {
            IPCHelper::addGroup(group, false);
            emit IPCEvent::Instance()->sig_addGroup(group);
        }
        ischwk::debug(device->serialNumber());
        emit IPCEvent::Instance()->sig_addDevice(group, device->serialNumber());
    }
}
