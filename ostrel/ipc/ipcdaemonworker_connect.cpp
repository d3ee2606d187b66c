// The connection commands of the pool.
//
// A device moved to another address by a search answer is connected there,
// but any host on the LAN can answer a search with a known serial number: a
// Drevik device reached after a move must report its own serial number
// before it is used, or it is disconnected and sent back to its old address
// (so every later try checks again).

#include <QThread>

#include "core_facade/wyvnetdevice.h"
#include "ipc/ipcdaemonworker.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipcdaemonworker_log.h"
#include "ipcdevicesteps.h"

namespace {

constexpr int kCloudConnectSeconds = 5;
constexpr int kLanConnectSeconds = 3;
constexpr int kConnectReserved = 20;
constexpr int kSettleMs = 200;

// 0 when the connected device at its new address is the one it claims to be;
// otherwise it is disconnected and pointed back at `oldAddress`.
int proveIdentity(const IPCDaemonWorker::DevicePtr &dev, const QString &oldAddress)
{
    const QString sn = dev->serialNumber();
    WyvDevSrchUserData reported;
    const int rc = dev->getSystemInfo(0, reported);
    const QString reportedSn = rc == 0 ? idmwk::serialOf(reported) : QString();
    if (rc == 0 && reportedSn == sn) {
        return 0;
    }
    dev->disconnect();
    dev->setParam(oldAddress, idmwk::portOf(dev));
    if (rc != 0) {
        idmwk::error(QStringLiteral("identity mismatch %1 (get system info err %2)").arg(sn).arg(rc));
    } else {
        idmwk::error(QStringLiteral("identity mismatch ") + reportedSn + QStringLiteral(" for ") + sn);
    }
    return -1;
}

// The command protocol a system-information record stands for.
WyvLanP2PCmdProto protocolOf(const WyvDevSrchUserData &record)
{
    if (record.netProtocolSet & 0x80) {
        return ProtoDrevik;
    }
    if (record.netProtocolSet & 0x10) {
        return ProtoTolvan;
    }
    return WyvLanP2PCmdProto(record.cmdProtocol);
}

}  // namespace

int IPCDaemonWorker::connectDevice(const DevicePtr &dev, const char *failText)
{
    const int timeout = dev->getCmdProtocol() == ProtoQorv ? kCloudConnectSeconds : kLanConnectSeconds;
    const int rc = dev->connect(timeout, kConnectReserved);
    if (rc != 0) {
        return idmwk::failed(failText, rc);
    }
    return 0;
}

int IPCDaemonWorker::checkAddedByAddress(const DevicePtr &dev)
{
    const WyvDevSrchUserData stored = dev->getUserData();
    const QString placeholder = idmwk::serialOf(stored);
    if (!IPCHelper::getDevice(DEV_LIST_MANUAL, placeholder)) {
        return 0;
    }
    WyvDevSrchUserData record;  // the defaults of a new record
    const int rc = dev->getSystemInfo(0, record);
    if (rc != 0) {
        idmwk::debug(QStringLiteral("get system info err ") + QString::number(rc));
        return 0;
    }
    const QString reported = idmwk::serialOf(record);
    if (reported == placeholder) {
        return 0;
    }
    DevicePtr renamed(new WyvNetDevice(protocolOf(record), record.channelNum, record.streamCount));
    renamed->setUserData(record);
    renamed->setLan(true);
    renamed->setAlias(dev->getAlias());
    renamed->setGroupName(dev->getGroupName());
    renamed->setUserName(dev->getUserName());
    renamed->setPassword(dev->getPassword());
    renamed->setParam(idmwk::addressOf(record), idmwk::portOf(dev));
    IPCHelper::insertDeviceToHash(DEV_LIST_MANUAL, renamed);
    emit IPCEvent::Instance()->sig_removeDevice(placeholder);
    emit IPCEvent::Instance()->sig_addDevice(renamed->getGroupName(), renamed->serialNumber());
    return 0;
}

namespace {

// Where a device was before its address was refreshed, and whether it moved.
struct ConnectStep {
    QString oldAddress;
    bool moved = false;
};

ConnectStep refreshed(const IPCDaemonWorker::DevicePtr &dev)
{
    ConnectStep step;
    step.oldAddress = dev->getIPAddr();
    step.moved = idmwk::refreshAddress(dev);
    return step;
}

}  // namespace

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_CONNECT>(const QVariant &var1, const QVariant &, const QVariant &)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    const ConnectStep step = refreshed(dev);
    if (!dev->isConnectParaUsable() || !dev->isConnectable()) {
        return 0;
    }
    if (connectDevice(dev, "connect err ") != 0) {
        return -1;
    }
    if (IPCHelper::getDevice(DEV_LIST_MANUAL, idmwk::serialOf(dev->getUserData()))) {
        // Added by address: the placeholder's own identity rule.
        return checkAddedByAddress(dev);
    }
    if (step.moved && dev->getCmdProtocol() == ProtoDrevik) {
        return proveIdentity(dev, step.oldAddress);
    }
    return 0;
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_RECONNECT>(const QVariant &var1, const QVariant &, const QVariant &)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    if (!dev->isConnectable()) {
        dev->disconnect();
        QThread::msleep(kSettleMs);
    }
    const ConnectStep step = refreshed(dev);
    if (!dev->isConnectParaUsable() || !dev->isConnectable()) {
        return 0;
    }
    if (connectDevice(dev, "reconnect err ") != 0) {
        return -1;
    }
    if (step.moved && dev->getCmdProtocol() == ProtoDrevik) {
        return proveIdentity(dev, step.oldAddress);
    }
    return 0;
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_REQUEST_RECONNECT>(const QVariant &var1, const QVariant &,
                                                              const QVariant &)
{
    emit IPCEvent::Instance()->sig_deviceReconnect(var1.toString());
    return 0;
}
