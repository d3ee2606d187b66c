#include "devicehandles.h"

#include <cstring>

#include "scripted_device/scriptedstreamdevice.h"

namespace ostrel_test {

namespace {

template <size_t N>
void putText(char (&field)[N], const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), std::min<size_t>(size_t(bytes.size()), N - 1));
}

QSharedPointer<WyvNetDevice> wrap(const QSharedPointer<DeviceAbstract> &device, const DeviceSpec &spec)
{
    WyvDevSrchUserData record = device->getUserData();
    putText(record.serialNo, spec.sn);
    putText(record.address, spec.ip);
    putText(record.submask, QStringLiteral("255.255.255.0"));
    putText(record.gateway, QStringLiteral("192.168.1.1"));
    putText(record.dns, QStringLiteral("192.168.1.1"));
    putText(record.deviceModel, QStringLiteral("M-") + spec.sn);
    record.channelNum = spec.channels;
    record.streamNumPerChannel = spec.streams;
    record.streamCount = spec.channels * spec.streams;
    device->setUserData(record);
    auto handle = QSharedPointer<WyvNetDevice>::create(device);
    handle->setAlias(spec.alias.isEmpty() ? QStringLiteral("Cam ") + spec.sn : spec.alias);
    handle->setGroupName(spec.group);
    handle->setUserName(spec.user);
    handle->setPassword(spec.password);
    return handle;
}

}  // namespace

QSharedPointer<WyvNetDevice> makeDevice(const DeviceSpec &spec)
{
    return wrap(QSharedPointer<DeviceAbstract>(new ScriptedDevice(spec.channels, spec.streams)), spec);
}

QSharedPointer<WyvNetDevice> makeStreamDevice(const DeviceSpec &spec, ScriptedStreamDevice **streams)
{
    auto *device = new ScriptedStreamDevice(spec.channels, spec.streams);
    *streams = device;
    return wrap(QSharedPointer<DeviceAbstract>(device), spec);
}

}  // namespace ostrel_test
