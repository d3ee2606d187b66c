// Status summaries and texts: no table is read, so no lock is taken.

#include <QUuid>

#include "core_facade/wyvnetdevice.h"
#include "ipchelper.h"
#include "ipchelper_log.h"

WyvChannelStatus IPCHelper::getDevChannelsConnectStatus(const DevicePtr &dev)
{
    if (!dev) {
        ihpr::devIsNull();
        return StreamInvalid;
    }
    if (dev->getStreamProtocol() != TransTolvan) {
        return ConnectSucceed;
    }
    WyvChannelStatus result = ConnectSucceed;
    const int channels = dev->getChannelCount();
    const int streams = dev->getStreamCountPerChannel();
    for (int channel = 0; channel < channels; ++channel) {
        for (int stream = 0; stream < streams; ++stream) {
            const WyvChannelStatus status = dev->getStreamStatus(channel, stream);
            if (status != ConnectSucceed) {
                result = status;  // a later channel's failure replaces an earlier one's
                break;
            }
        }
    }
    return result;
}

QString IPCHelper::getChannelStatusText(int status)
{
    switch (status) {
    case ConnectSucceed:
        return tr("ConnectSucceed");
    case NoChannelService:
        return tr("NoChannelService");
    case ExceedConnLimit:
        return tr("ExceedConnLimit");
    case AuthFail:
        return tr("AuthFail");
    case ConnectTimeout:
        return tr("ConnectTimeout");
    case MasterDisconnect:
        return tr("MasterDisconnect");
    case AbnormalDisconnect:
        return tr("AbnormalDisconnect");
    case NoMemory:
        return tr("NoMemory");
    case DeviceUpgrading:
        return tr("DeviceUpgrading");
    default:
        return tr("Connecting");
    }
}

QString IPCHelper::createUuid()
{
    return QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128)).toUpper();
}
