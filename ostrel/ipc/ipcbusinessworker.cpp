#include "ipcbusinessworker.h"

#include <algorithm>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_facade/wyvnetdevice.h"
#include "helper/sharedinstance.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipc/workerthread.h"
#include "ipcdevicesteps.h"
#include "tarvlog/logger.h"

namespace {

constexpr int kConnectCycleMs = 2000;

// Stored intervals are not checked when read: 0 or less would make a timer
// that fires without pause and keeps the worker spinning.
int intervalMs(int seconds)
{
    return std::max(1, seconds) * 1000;
}

void devIsNull()
{
    LOG_CERROR("main").noquote() << "(ibnwkr)" << "dev is null";
}

void emitCommand(DaemonCommand cmd, const QString &sn)
{
    emit IPCEvent::Instance()->sig_sendCommand(cmd, sn, QVariant(), QVariant());
}

}  // namespace

IPCBusinessWorker *IPCBusinessWorker::Instance()
{
    return varnel::SharedInstance<IPCBusinessWorker>::get();
}

IPCBusinessWorker::IPCBusinessWorker()
{
    IPCEvent::Instance();  // the command types are registered before the first emit
}

void IPCBusinessWorker::start()
{
    workerthread::start(this, &thread);
}

void IPCBusinessWorker::stop()
{
    workerthread::stop(&thread);
}

void IPCBusinessWorker::onStarted()
{
    connectTimer.reset(new QTimer);
    connect(connectTimer.data(), &QTimer::timeout, this, &IPCBusinessWorker::onConnectTimeout);
    connectTimer->setInterval(kConnectCycleMs);
    connectTimer->start();

    IPCEvent *hub = IPCEvent::Instance();
    connect(hub, &IPCEvent::sig_addDevice, this, &IPCBusinessWorker::onAddDevice, Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_removeDevice, this, &IPCBusinessWorker::onRemoveDevice, Qt::UniqueConnection);
    connect(hub, &IPCEvent::sig_removeFromReconnectTimer, this, &IPCBusinessWorker::onRemoveReconnectTimers,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(hub, &IPCEvent::sig_updateDevicesStatus, this, &IPCBusinessWorker::onUpdateDevicesStatus,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    connect(AppEvent::Instance(), &AppEvent::sig_syncSystemTime, this, &IPCBusinessWorker::onSyncSystemTime,
            Qt::UniqueConnection);

    const SystemSyncTimeConfig sync = AppData::syncTimeConfig();
    syncTimer.reset(new QTimer);
    connect(syncTimer.data(), &QTimer::timeout, this, &IPCBusinessWorker::onSyncTimeTimeout);
    syncTimer->setInterval(intervalMs(sync.Interval));
    if (sync.Enable) {
        syncTimer->start();
    }
}

void IPCBusinessWorker::onFinished()
{
    for (const TimerPtr &timer : qAsConst(drevikReconnectTimers)) {
        timer->stop();
    }
    for (const TimerPtr &timer : qAsConst(qorvaneReconnectTimers)) {
        timer->stop();
    }
    drevikReconnectTimers.clear();
    qorvaneReconnectTimers.clear();
    if (connectTimer) {
        connectTimer->stop();
        connectTimer.reset();
    }
    if (syncTimer) {
        syncTimer->stop();
        syncTimer.reset();
    }
}

void IPCBusinessWorker::onConnectTimeout()
{
    const QList<DevicePtr> devices = IPCHelper::getAllDevices();
    for (const DevicePtr &dev : devices) {
        if (!dev) {
            devIsNull();
            continue;
        }
        switch (dev->getCmdProtocol()) {
        case ProtoQorv:
            handleQorvaneConnect(dev);
            break;
        case ProtoTolvan:
            if (dev->isConnectParaUsable() && dev->isNeedReconnect()) {
                handleTolvanReconnect(dev);
            } else {
                handleTolvanConnect(dev);
            }
            break;
        case ProtoDrevik:
            handleDrevikConnect(dev);
            break;
        default:
            // ONVIF: no session to keep, but a cell shows only a connected
            // device, and connecting is what checks the camera's RTSP port.
            tryConnect(dev, false);
            break;
        }
        if (dev->getCmdProtocol() != ProtoQorv) {
            IPCHelper::updateDeviceInfoInDb(dev);
        }
    }
    onUpdateDevicesStatus();
}

void IPCBusinessWorker::tryConnect(const DevicePtr &dev, bool copyAddress)
{
    bool usable = dev->isConnectParaUsable();
    if (copyAddress) {
        const QString current = dev->getIPAddr();
        const QString latest = idmwk::addressOf(dev->getUserData());
        if (current.isEmpty() || current == latest) {
            dev->setParam(latest, idmwk::portOf(dev));
            usable = dev->isConnectParaUsable();
        } else {
            // A move is left to the command pool's connect, which logs it and
            // checks who answers at the new address.
            usable = idmwk::addressUsable(latest);
        }
    }
    if (usable && dev->isConnectable()) {
        emitCommand(CMD_CONNECT, dev->serialNumber());
    }
}

void IPCBusinessWorker::handleTolvanConnect(const DevicePtr &dev)
{
    if (!dev) {
        devIsNull();
        return;
    }
    tryConnect(dev, true);
}

void IPCBusinessWorker::handleTolvanReconnect(const DevicePtr &dev)
{
    if (!dev) {
        devIsNull();
        return;
    }
    emitCommand(CMD_RECONNECT, dev->serialNumber());
    emitCommand(CMD_REQUEST_RECONNECT, dev->serialNumber());
}

void IPCBusinessWorker::armReconnectTimer(QHash<QString, TimerPtr> &timers, const DevicePtr &dev,
                                          bool copyAddress)
{
    const QString sn = dev->serialNumber();
    if (timers.contains(sn)) {
        return;  // the timer does the work
    }
    tryConnect(dev, copyAddress);
    TimerPtr timer(new QTimer);
    // The handler holds the handle, so the device lives as long as its timer.
    connect(timer.data(), &QTimer::timeout, this, [this, dev, copyAddress] { tryConnect(dev, copyAddress); });
    timer->start(intervalMs(AppData::reconnectInterval()));
    timers.insert(sn, timer);
}

void IPCBusinessWorker::handleDrevikConnect(const DevicePtr &dev)
{
    if (!dev) {
        devIsNull();
        return;
    }
    armReconnectTimer(drevikReconnectTimers, dev, true);
}

void IPCBusinessWorker::handleQorvaneConnect(const DevicePtr &dev)
{
    if (!dev) {
        devIsNull();
        return;
    }
    armReconnectTimer(qorvaneReconnectTimers, dev, false);
}

void IPCBusinessWorker::onUpdateDevicesStatus()
{
    std::lock_guard<std::mutex> lock(statusPass);
    const QList<DevicePtr> devices = IPCHelper::getAllDevices();
    for (const DevicePtr &dev : devices) {
        if (!dev) {
            continue;
        }
        const QString sn = dev->serialNumber();
        const WyvChannelStatus live = dev->getConnectStatus();
        if (live == IPCHelper::getDeviceConnectStatus(sn)) {
            const WyvChannelStatus channels = IPCHelper::getDevChannelsConnectStatus(dev);
            if (channels != IPCHelper::getDeviceChannelStatus(sn)) {
                IPCHelper::setDeviceChannelStatus(sn, channels);
                emit IPCEvent::Instance()->sig_deviceStatusChaned(sn);
            }
        } else {
            IPCHelper::setDeviceConnectStatus(sn, live);
            emit IPCEvent::Instance()->sig_deviceStatusChaned(sn);
        }
    }
}

void IPCBusinessWorker::onSyncTimeTimeout()
{
    const QList<DevicePtr> devices = IPCHelper::getAllDevices();
    for (const DevicePtr &dev : devices) {
        if (dev && dev->getConnectStatus() == ConnectSucceed) {
            emitCommand(CMD_SYNC_SYSTEM_TIME, dev->serialNumber());
        }
    }
}

void IPCBusinessWorker::onSyncSystemTime(bool on)
{
    if (!syncTimer) {
        return;
    }
    const int interval = intervalMs(AppData::syncTimeConfig().Interval);
    if (syncTimer->isActive()) {
        if (!on) {
            syncTimer->stop();
        } else if (syncTimer->interval() != interval) {
            syncTimer->stop();
            syncTimer->setInterval(interval);
            syncTimer->start();
        }
        return;
    }
    if (on) {
        syncTimer->setInterval(interval);
        syncTimer->start();
    }
}

void IPCBusinessWorker::onRemoveReconnectTimers(QString sn)
{
    for (QHash<QString, TimerPtr> *timers : {&drevikReconnectTimers, &qorvaneReconnectTimers}) {
        const TimerPtr timer = timers->take(sn);
        if (timer) {
            timer->stop();
        }
    }
}

void IPCBusinessWorker::onAddDevice(QString group, QString sn)
{
    Q_UNUSED(group)
    const DevicePtr dev = IPCHelper::getAddedDevice(sn);
    if (!dev) {
        return;
    }
    switch (dev->getCmdProtocol()) {
    case ProtoTolvan:
        handleTolvanConnect(dev);
        break;
    case ProtoDrevik:
        handleDrevikConnect(dev);
        break;
    case ProtoQorv:
        handleQorvaneConnect(dev);
        break;
    default:
        break;  // the cycle takes it
    }
}

void IPCBusinessWorker::onRemoveDevice(QString sn)
{
    emitCommand(CMD_REMOVE_DEVICE, sn);
}
