// The stream and picture commands of the pool.

#include <QThread>

#include "core_facade/wyvnetdevice.h"
#include "ipc/ipcdaemonworker.h"
#include "ipc/ipchelper.h"
#include "ipcdaemonworker_log.h"
#include "ipcdevicesteps.h"

namespace {

constexpr int kOpenStreamMs = 5000;
constexpr int kSettleMs = 200;

// Opens one stream of a device whose address is usable, when it is openable
// (only Tolvan devices report one as openable).
int openIfOpenable(const IPCDaemonWorker::DevicePtr &dev, int channel, int stream, const char *failText)
{
    if (!dev->isConnectParaUsable() || !dev->isStreamOpenable(channel, stream)) {
        return 0;
    }
    const int rc = dev->openStream(channel, stream, kOpenStreamMs);
    return rc == 0 ? 0 : idmwk::failed(failText, rc);
}

}  // namespace

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_OPEN_STREAM>(const QVariant &var1, const QVariant &var2,
                                                        const QVariant &var3)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    idmwk::refreshAddress(dev);
    return openIfOpenable(dev, var2.toInt(), var3.toInt(), "open stream err ");
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_CLOSE_STREAM>(const QVariant &var1, const QVariant &var2,
                                                         const QVariant &var3)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    dev->closeStream(var2.toInt(), var3.toInt());
    return 0;
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_REOPEN_STREAM>(const QVariant &var1, const QVariant &var2,
                                                          const QVariant &var3)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    const int channel = var2.toInt();
    const int stream = var3.toInt();
    if (!dev->isStreamOpenable(channel, stream)) {
        dev->closeStream(channel, stream);
        QThread::msleep(kSettleMs);
    }
    idmwk::refreshAddress(dev);
    return openIfOpenable(dev, channel, stream, "reopen stream err ");
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_REQUEST_I_FRAME>(const QVariant &var1, const QVariant &var2,
                                                            const QVariant &var3)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    idmwk::info(QStringLiteral("%1:%2 --> req i frame").arg(dev->getDebugTitle()).arg(var3.toInt()));
    const int rc = dev->requestVideoIFrame(var2.toInt(), var3.toInt());
    return rc == 0 ? 0 : idmwk::failed("req i frame err ", rc);
}

template <>
int IPCDaemonWorker::handleCommandImpl<CMD_SET_VIDEO_QOS>(const QVariant &var1, const QVariant &var2,
                                                          const QVariant &var3)
{
    const QString sn = var1.toString();
    const DevicePtr dev = idmwk::addedDevice(sn);
    if (!dev) {
        return -1;
    }
    const int rc = dev->setVideoQos(var2.toInt(), var3.toInt());
    return rc == 0 ? 0 : idmwk::failed("set video qos err ", rc);
}
