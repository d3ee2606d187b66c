#include "ipchelper.h"

#include "core_facade/wyvnetdevice.h"
#include "ipchelper_log.h"

using Lock = std::lock_guard<std::mutex>;

IPCHelper::DeviceHash &IPCHelper::table(DevListIndex index)
{
    // An index outside the enumeration is a caller's fault; it lands on the
    // search results rather than outside the array.
    const int i = (index >= DEV_LIST_SEARCHED && index <= DEV_LIST_MANUAL) ? int(index) : int(DEV_LIST_SEARCHED);
    return tables[i];
}

// ---- device tables ----

bool IPCHelper::insertDeviceToHash(DevListIndex index, const DevicePtr &dev)
{
    const QString sn = dev ? dev->serialNumber() : QString();
    if (sn.isEmpty()) {
        ihpr::devIsNull();
        return false;
    }
    Lock lock(mutex);
    DeviceHash &hash = table(index);
    if (hash.contains(sn)) {
        return false;
    }
    hash.insert(sn, dev);
    return true;
}

void IPCHelper::removeDevice(DevListIndex index, const QString &sn)
{
    DevicePtr leaving;  // released after the lock: its destructor may be slow
    {
        Lock lock(mutex);
        leaving = table(index).take(sn);
    }
}

void IPCHelper::removeAddedDevice(const QString &sn)
{
    removeDevice(DEV_LIST_ADDED, sn);
    removeDevice(DEV_LIST_MANUAL, sn);
    Lock lock(mutex);
    cloudOffline.remove(sn);
}

IPCHelper::DevicePtr IPCHelper::getDevice(DevListIndex index, const QString &sn)
{
    Lock lock(mutex);
    return table(index).value(sn);
}

IPCHelper::DevicePtr IPCHelper::getAddedDevice(const QString &sn)
{
    DevicePtr dev = getDevice(DEV_LIST_ADDED, sn);
    return dev ? dev : getDevice(DEV_LIST_MANUAL, sn);
}

IPCHelper::DevicePtr IPCHelper::getDeviceByIp(DevListIndex index, const QString &ip)
{
    Lock lock(mutex);
    for (const DevicePtr &dev : qAsConst(table(index))) {
        const WyvDevSrchUserData record = dev->getUserData();
        if (QString::fromLatin1(record.address, int(qstrnlen(record.address, sizeof record.address))) == ip) {
            return dev;
        }
    }
    return {};
}

IPCHelper::DevicePtr IPCHelper::getAddedDeviceByIp(const QString &ip)
{
    DevicePtr dev = getDeviceByIp(DEV_LIST_ADDED, ip);
    return dev ? dev : getDeviceByIp(DEV_LIST_MANUAL, ip);
}

IPCHelper::DeviceHash IPCHelper::getDeviceHash(DevListIndex index)
{
    Lock lock(mutex);
    return table(index);
}

QList<IPCHelper::DevicePtr> IPCHelper::getDevices(DevListIndex index)
{
    Lock lock(mutex);
    return table(index).values();
}

QList<IPCHelper::DevicePtr> IPCHelper::getAllDevices()
{
    QList<DevicePtr> all = getDevices(DEV_LIST_ADDED);
    all += getDevices(DEV_LIST_MANUAL);
    return all;
}

// ---- lost devices ----

void IPCHelper::addLostDevice(const DevicePtr &dev)
{
    if (!dev) {
        return;
    }
    Lock lock(mutex);
    lostDevices.insert(dev);
}

IPCHelper::DevicePtr IPCHelper::getLostDevice(const QString &sn)
{
    QList<DevicePtr> lost;
    {
        Lock lock(mutex);
        lost = lostDevices.values();
    }
    // The serial numbers are read outside the lock, from the copy.
    for (const DevicePtr &dev : qAsConst(lost)) {
        if (dev->serialNumber() == sn) {
            return dev;
        }
    }
    return {};
}

void IPCHelper::removeLostDevice(const DevicePtr &dev)
{
    DevicePtr leaving;
    {
        Lock lock(mutex);
        auto it = lostDevices.find(dev);
        if (it != lostDevices.end()) {
            leaving = *it;
            lostDevices.erase(it);
        }
    }
}

// ---- run state ----

int IPCHelper::getDeviceFlags(const QString &sn)
{
    Lock lock(mutex);
    return runStates.value(sn).flags;
}

bool IPCHelper::setDeviceFlags(const QString &sn, int bits)
{
    Lock lock(mutex);
    runStates[sn].flags |= bits;
    return true;
}

bool IPCHelper::clearDeviceFlags(const QString &sn, int bits)
{
    Lock lock(mutex);
    runStates[sn].flags &= ~bits;
    return true;
}

WyvChannelStatus IPCHelper::getDeviceConnectStatus(const QString &sn)
{
    Lock lock(mutex);
    return runStates.value(sn).connectStatus;
}

bool IPCHelper::setDeviceConnectStatus(const QString &sn, WyvChannelStatus status)
{
    Lock lock(mutex);
    runStates[sn].connectStatus = status;
    return true;
}

WyvChannelStatus IPCHelper::getDeviceChannelStatus(const QString &sn)
{
    Lock lock(mutex);
    return runStates.value(sn).channelStatus;
}

bool IPCHelper::setDeviceChannelStatus(const QString &sn, WyvChannelStatus status)
{
    Lock lock(mutex);
    runStates[sn].channelStatus = status;
    return true;
}

bool IPCHelper::isCloudDeviceOffline(const QString &sn)
{
    Lock lock(mutex);
    return cloudOffline[sn];
}

void IPCHelper::setCloudDeviceOffline(const QString &sn, bool offline)
{
    Lock lock(mutex);
    cloudOffline[sn] = offline;
}
