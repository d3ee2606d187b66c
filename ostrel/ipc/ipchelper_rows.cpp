// The device row cache and its write-through to the per-user database.
//
// Rows exist only for a local login; a platform login's device list comes
// from the cloud account. A write that fails puts the cache back as it was,
// so the next comparison (the next connect cycle) sees the difference and
// writes again instead of leaving the file stale for good.

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "db/userdbv2.h"
#include "ipchelper.h"
#include "ipchelper_log.h"

using Lock = std::lock_guard<std::mutex>;

namespace {

// A fixed-size text of the search record, read within its array.
template <size_t N>
QString recordText(const char (&field)[N])
{
    return QString::fromUtf8(field, int(qstrnlen(field, N)));
}

bool sameDeviceData(const DbDevice &a, const DbDevice &b)
{
    return a.basic == b.basic && a.advanced == b.advanced;
}

}  // namespace

bool IPCHelper::isLocalLogin()
{
    return AppData::LoginMethod.load() != 1;
}

DbDevice IPCHelper::buildRow(const DevicePtr &dev)
{
    const WyvDevSrchUserData record = dev->getUserData();
    DbDevice row;
    DeviceBasic &basic = row.basic;
    basic.SN = dev->serialNumber();
    basic.DeviceName = dev->getAlias();
    basic.IPAddress = recordText(record.address);
    basic.NetMask = recordText(record.submask);
    basic.Gateway = recordText(record.gateway);
    basic.DNS = recordText(record.dns);
    basic.Type = record.deviceType == WyvDeviceTypeNvr ? QStringLiteral("NVR") : QStringLiteral("IPC");
    basic.DeviceGroup = dev->getGroupName();
    basic.Model = recordText(record.deviceModel);
    basic.ModelFixed = recordText(record.deviceModel2);
    basic.ID = recordText(record.cloudId);
    basic.Version = recordText(record.softwareVersion);
    basic.UserName = dev->getUserName();
    basic.Password = dev->getPassword();
    // The factory-test account never reaches the database. An unset
    // factory-test name matches nobody.
    const QString factoryUser = AppData::factoryTestUserName();
    if (!factoryUser.isEmpty() && basic.UserName == factoryUser) {
        basic.UserName = AppData::DefaultUserName;
        basic.Password = AppData::defaultPassword();
    }

    DeviceAdvanced &advanced = row.advanced;
    advanced.ProtocolSet = record.netProtocolSet;
    advanced.MIRVPVersion = record.mirvpVersion;
    advanced.LanSrv = record.searchSource;
    advanced.LensCount = record.lensCount;
    advanced.ChannelCount = record.channelNum;
    advanced.StreamCount = record.streamCount;
    advanced.NetSdkProto = int(dev->getCmdProtocol());
    advanced.P2PType = record.p2pType;
    return row;
}

QList<DbDevice> IPCHelper::getDbDevices()
{
    if (!isLocalLogin()) {
        return {};
    }
    QList<DbDevice> devices;
    if (!UserDBV2::Instance()->getDevices(devices)) {
        ihpr::warn(QStringLiteral("device rows could not be read; the cached rows are kept"));
        return {};
    }
    Lock lock(mutex);
    rows.clear();
    for (const DbDevice &device : qAsConst(devices)) {
        rows.insert(device.basic.SN, device);
    }
    return devices;
}

void IPCHelper::addDeviceToDb(const DevicePtr &dev)
{
    if (!isLocalLogin()) {
        return;
    }
    if (!dev) {
        ihpr::devIsNull();
        return;
    }
    const DbDevice row = buildRow(dev);
    if (row.basic.SN.isEmpty()) {
        ihpr::devIsNull();
        return;
    }
    Lock lock(mutex);
    if (rows.contains(row.basic.SN)) {
        return;
    }
    rows.insert(row.basic.SN, row);
    if (!UserDBV2::Instance()->addDevice(row)) {
        rows.remove(row.basic.SN);
    }
}

void IPCHelper::updateDeviceInfoInDb(const DevicePtr &dev)
{
    if (!isLocalLogin()) {
        return;
    }
    if (!dev) {
        LOG_CERROR("main");
        return;
    }
    const DbDevice row = buildRow(dev);
    const QString &sn = row.basic.SN;
    DbDevice before;
    {
        Lock lock(mutex);
        auto it = rows.constFind(sn);
        if (it == rows.constEnd()) {
            ihpr::notCached(sn);
            return;
        }
        if (sameDeviceData(*it, row)) {
            return;
        }
        before = *it;
    }
    {
        Lock lock(mutex);
        auto it = rows.find(sn);
        if (it == rows.end()) {
            return;  // removed in between: nothing left to update
        }
        it->basic = row.basic;
        it->advanced = row.advanced;
    }
    if (UserDBV2::Instance()->updateDevice(row.basic, row.advanced)) {
        return;
    }
    Lock lock(mutex);
    auto it = rows.find(sn);
    if (it != rows.end() && sameDeviceData(*it, row)) {  // unless someone changed it since
        it->basic = before.basic;
        it->advanced = before.advanced;
    }
}

void IPCHelper::removeDeviceFromDb(const QString &sn)
{
    if (!isLocalLogin()) {
        return;
    }
    Lock lock(mutex);
    auto it = rows.find(sn);
    if (it == rows.end()) {
        return;
    }
    const DbDevice removed = *it;
    rows.erase(it);
    if (!UserDBV2::Instance()->deleteDevice(sn)) {
        rows.insert(sn, removed);
    }
}

void IPCHelper::setDevicePreviewInDb(const QString &sn, bool inPreview, int windowId)
{
    if (sn.isEmpty() || !isLocalLogin()) {
        return;
    }
    DeviceOpState before;
    {
        Lock lock(mutex);
        auto it = rows.constFind(sn);
        if (it == rows.constEnd()) {
            return;
        }
        if (it->opState.InPreview == inPreview && it->opState.PreviewWindowId == windowId) {
            return;
        }
        before = it->opState;
    }
    DeviceOpState written;
    {
        Lock lock(mutex);
        auto it = rows.find(sn);
        if (it == rows.end()) {
            return;
        }
        it->opState.InPreview = inPreview;
        it->opState.PreviewWindowId = windowId;
        written = it->opState;
    }
    if (UserDBV2::Instance()->updateDevice(sn, written)) {
        return;
    }
    Lock lock(mutex);
    auto it = rows.find(sn);
    if (it != rows.end() && it->opState.InPreview == inPreview && it->opState.PreviewWindowId == windowId) {
        it->opState.InPreview = before.InPreview;
        it->opState.PreviewWindowId = before.PreviewWindowId;
    }
}

void IPCHelper::setDeviceRecordScheduleInDb(const QString &sn, bool on)
{
    if (!isLocalLogin()) {
        return;
    }
    {
        Lock lock(mutex);
        auto it = rows.constFind(sn);
        if (it == rows.constEnd()) {
            ihpr::notCached(sn);
            return;
        }
        if (it->opState.InRecordSchedule == on) {
            return;
        }
    }
    DeviceOpState written;
    {
        Lock lock(mutex);
        auto it = rows.find(sn);
        if (it == rows.end()) {
            return;
        }
        it->opState.InRecordSchedule = on;
        written = it->opState;
    }
    if (UserDBV2::Instance()->updateDevice(sn, written)) {
        return;
    }
    Lock lock(mutex);
    auto it = rows.find(sn);
    if (it != rows.end() && it->opState.InRecordSchedule == on) {
        it->opState.InRecordSchedule = !on;
    }
}

void IPCHelper::setDeviceRecordInDb(const QString &sn, bool on)
{
    if (!isLocalLogin()) {
        return;
    }
    Lock lock(mutex);
    auto it = rows.find(sn);
    if (it == rows.end()) {
        ihpr::notCached(sn);
        return;
    }
    it->opState.InRecord = on;
}

bool IPCHelper::isDeviceRecordInDb(const QString &sn)
{
    Lock lock(mutex);
    auto it = rows.constFind(sn);
    return it != rows.constEnd() && it->opState.InRecord;
}
