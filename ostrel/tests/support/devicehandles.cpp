#include "devicehandles.h"

#include <cstring>

#include "scripted_device/scriptedstreamdevice.h"

namespace ostrel_test {

namespace {

QSharedPointer<WyvNetDevice> wrap(const QSharedPointer<DeviceAbstract> &device, const DeviceFields &fields)
{
    WyvDevSrchUserData record = device->getUserData();
    putText(record.serialNo, fields.sn);
    putText(record.address, fields.ip);
    putText(record.submask, QStringLiteral("255.255.255.0"));
    putText(record.gateway, QStringLiteral("192.168.1.1"));
    putText(record.dns, QStringLiteral("192.168.1.1"));
    putText(record.deviceModel, QStringLiteral("M-") + fields.sn);
    record.channelNum = fields.channels;
    record.streamNumPerChannel = fields.streams;
    record.streamCount = fields.channels * fields.streams;
    record.cmdProtocol = fields.cmdProtocol;
    device->setUserData(record);
    auto handle = QSharedPointer<WyvNetDevice>::create(device);
    handle->setAlias(fields.alias.isEmpty() ? QStringLiteral("Cam ") + fields.sn : fields.alias);
    handle->setGroupName(fields.group);
    handle->setUserName(fields.user);
    handle->setPassword(fields.password);
    return handle;
}

}  // namespace

QSharedPointer<WyvNetDevice> makeDevice(const DeviceFields &fields)
{
    return wrap(QSharedPointer<DeviceAbstract>(new ScriptedDevice(fields.channels, fields.streams, fields.playback)), fields);
}

QSharedPointer<WyvNetDevice> makeStreamDevice(const DeviceFields &fields, ScriptedStreamDevice **streams)
{
    auto *device = new ScriptedStreamDevice(fields.channels, fields.streams);
    *streams = device;
    return wrap(QSharedPointer<DeviceAbstract>(device), fields);
}

}  // namespace ostrel_test
