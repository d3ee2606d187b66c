#include "ipcdevicesteps.h"

#include "core_facade/wyvnetdevice.h"
#include "ipc/ipchelper.h"
#include "ipcdaemonworker_log.h"

namespace idmwk {

QString recordText(const char *text, int capacity)
{
    return QString::fromLatin1(text, int(qstrnlen(text, uint(capacity))));
}

QString serialOf(const WyvDevSrchUserData &record)
{
    return recordText(record.serialNo, int(sizeof record.serialNo));
}

QString addressOf(const WyvDevSrchUserData &record)
{
    return recordText(record.address, int(sizeof record.address));
}

QSharedPointer<WyvNetDevice> addedDevice(const QString &sn)
{
    QSharedPointer<WyvNetDevice> dev = IPCHelper::getAddedDevice(sn);
    if (!dev) {
        notFound(sn);
    }
    return dev;
}

int portOf(const QSharedPointer<WyvNetDevice> &dev)
{
    const QSharedPointer<DeviceAbstract> object = dev->device();
    return object ? object->getPort() : 0;
}

bool addressUsable(const QString &address)
{
    return !address.isEmpty() && address != QLatin1String("0.0.0.0") && address != QLatin1String("255.255.255.255");
}

bool refreshAddress(const QSharedPointer<WyvNetDevice> &dev)
{
    const QString before = dev->getIPAddr();
    const QString after = addressOf(dev->getUserData());
    dev->setParam(after, portOf(dev));
    const bool moved = !before.isEmpty() && before != after;
    if (moved) {
        info(QStringLiteral("%1 address changed %2 --> %3").arg(dev->serialNumber(), before, after));
    }
    return moved;
}

void closeTolvanStreams(const QSharedPointer<WyvNetDevice> &dev)
{
    if (dev->getStreamProtocol() != TransTolvan) {
        return;
    }
    const int channels = dev->getChannelCount();
    const int streams = dev->getStreamCountPerChannel();
    for (int channel = 0; channel < channels; ++channel) {
        for (int stream = 0; stream < streams; ++stream) {
            dev->closeStream(channel, stream);
        }
    }
}

}  // namespace idmwk
