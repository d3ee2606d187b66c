#include "ipcdaemonworker.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "helper/sharedinstance.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipcdaemonworker_log.h"
#include "ipcdevicesteps.h"

namespace {

constexpr int kMaxPoolThreads = 32;
constexpr int kLostReleaseMs = 6000;

}  // namespace

IPCDaemonWorker *IPCDaemonWorker::Instance()
{
    return varnel::SharedInstance<IPCDaemonWorker>::get();
}

IPCDaemonWorker::IPCDaemonWorker()
{
    IPCEvent::Instance();  // registers the records the commands carry
    registerHandlers();
    pool.setMaxThreadCount(kMaxPoolThreads);
}

void IPCDaemonWorker::registerHandlers()
{
    using namespace std::placeholders;
    auto bind = [this](DaemonCommand cmd, int (IPCDaemonWorker::*impl)(const QVariant &, const QVariant &,
                                                                      const QVariant &)) {
        handlers.insert(cmd, std::bind(impl, this, _1, _2, _3));
    };
    bind(CMD_DELETE_LOST_IPC, &IPCDaemonWorker::handleCommandImpl<CMD_DELETE_LOST_IPC>);
    bind(CMD_REMOVE_DEVICE, &IPCDaemonWorker::handleCommandImpl<CMD_REMOVE_DEVICE>);
    bind(CMD_LAN_SET_FACTORY_TEST, &IPCDaemonWorker::handleCommandImpl<CMD_LAN_SET_FACTORY_TEST>);
    bind(CMD_CONNECT, &IPCDaemonWorker::handleCommandImpl<CMD_CONNECT>);
    bind(CMD_RECONNECT, &IPCDaemonWorker::handleCommandImpl<CMD_RECONNECT>);
    bind(CMD_DISCONNECT, &IPCDaemonWorker::handleCommandImpl<CMD_DISCONNECT>);
    bind(CMD_REQUEST_RECONNECT, &IPCDaemonWorker::handleCommandImpl<CMD_REQUEST_RECONNECT>);
    bind(CMD_OPEN_STREAM, &IPCDaemonWorker::handleCommandImpl<CMD_OPEN_STREAM>);
    bind(CMD_CLOSE_STREAM, &IPCDaemonWorker::handleCommandImpl<CMD_CLOSE_STREAM>);
    bind(CMD_REOPEN_STREAM, &IPCDaemonWorker::handleCommandImpl<CMD_REOPEN_STREAM>);
    bind(CMD_REQUEST_I_FRAME, &IPCDaemonWorker::handleCommandImpl<CMD_REQUEST_I_FRAME>);
    bind(CMD_SET_VIDEO_QOS, &IPCDaemonWorker::handleCommandImpl<CMD_SET_VIDEO_QOS>);
    bind(CMD_SYNC_SYSTEM_TIME, &IPCDaemonWorker::handleCommandImpl<CMD_SYNC_SYSTEM_TIME>);
    bind(CMD_VOD_QUERY_MONTH, &IPCDaemonWorker::handleCommandImpl<CMD_VOD_QUERY_MONTH>);
    bind(CMD_VOD_QUERY_DAY, &IPCDaemonWorker::handleCommandImpl<CMD_VOD_QUERY_DAY>);
}

bool IPCDaemonWorker::start()
{
    connect(IPCEvent::Instance(), &IPCEvent::sig_sendCommand, this, &IPCDaemonWorker::handleCommand,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    return true;
}

void IPCDaemonWorker::stop()
{
    disconnect(IPCEvent::Instance(), &IPCEvent::sig_sendCommand, this, &IPCDaemonWorker::handleCommand);
}

void IPCDaemonWorker::handleCommand(DaemonCommand cmd, QVariant var1, QVariant var2, QVariant var3)
{
    const auto it = handlers.constFind(int(cmd));
    if (it == handlers.constEnd()) {
        return;
    }
    const Handler handler = *it;
    pool.start([handler, var1, var2, var3] { handler(var1, var2, var3); });
}

void IPCDaemonWorker::releaseLater(const DevicePtr &dev)
{
    // The handler runs on a pool thread, which has no event loop for a timer:
    // the timer is made in this worker's thread.
    QMetaObject::invokeMethod(
        this,
        [this, dev] { QTimer::singleShot(kLostReleaseMs, Qt::PreciseTimer, this, [dev] { IPCHelper::removeLostDevice(dev); }); },
        Qt::QueuedConnection);
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_DELETE_LOST_IPC>(const QVariant &var1, const QVariant &, const QVariant &)
{
    const QString sn = var1.toString();
    const DevicePtr dev = IPCHelper::getLostDevice(sn);
    if (!dev) {
        return idmwk::notFound(sn);
    }
    dev->disconnect();
    idmwk::closeTolvanStreams(dev);
    releaseLater(dev);
    return 0;
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_REMOVE_DEVICE>(const QVariant &var1, const QVariant &, const QVariant &)
{
    const QString sn = var1.toString();
    const DevicePtr dev = IPCHelper::getAddedDevice(sn);
    if (!dev) {
        return 0;
    }
    IPCHelper::removeAddedDevice(sn);
    emit IPCEvent::Instance()->sig_removeFromReconnectTimer(sn);
    if (IPCHelper::getDevice(DEV_LIST_SEARCHED, sn)) {
        // Still found on the LAN: the object stays, as a found device.
        dev->setAlias(idmwk::addressOf(dev->getUserData()));
        dev->disconnect();
        idmwk::closeTolvanStreams(dev);
        return 0;
    }
    IPCHelper::addLostDevice(dev);
    emit IPCEvent::Instance()->sig_sendCommand(CMD_DELETE_LOST_IPC, sn, QVariant(), QVariant());
    return 0;
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_LAN_SET_FACTORY_TEST>(const QVariant &var1, const QVariant &var2,
                                                                 const QVariant &)
{
    const QString sn = var1.toString();
    const DevicePtr dev = IPCHelper::getDevice(DEV_LIST_SEARCHED, sn);
    if (!dev) {
        return idmwk::notFound(sn);
    }
    const int rc = dev->lanSetFactoryTestMode(var2.toInt());
    return rc == 0 ? 0 : idmwk::failed("lan set factory test mode err ", rc);
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_DISCONNECT>(const QVariant &var1, const QVariant &, const QVariant &)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    dev->disconnect();
    return 0;
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_SYNC_SYSTEM_TIME>(const QVariant &var1, const QVariant &,
                                                             const QVariant &)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    const int permitted = AppData::syncTimeConfig().ErrorPermitted;
    if (permitted > 0) {
        QDateTime deviceTime;
        if (dev->getDeviceTime(deviceTime) == 0 && deviceTime.isValid()) {
            const qint64 off = std::llabs(deviceTime.secsTo(QDateTime::currentDateTimeUtc()));
            if (off < permitted) {
                return 0;
            }
        }
    }
    idmwk::info(QStringLiteral("sync system time: %1").arg(dev->getAlias()));
    const int rc = dev->syncDeviceTime();
    return rc == 0 ? 0 : idmwk::failed("sync dev time err ", rc);
}
