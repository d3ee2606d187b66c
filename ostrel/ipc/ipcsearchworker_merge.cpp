// Merging one cycle's LAN answers into the device tables: new devices,
// devices found again, devices whose protocol set changed, address-based
// aliases, the account of a new device and factory-test mode.

#include "ipcsearchworker.h"

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "helper/quihelper.h"
#include "ipcevent.h"
#include "ipchelper.h"
#include "ipcsearchworker_log.h"
#include "ipcsearchworker_record.h"

namespace {

using DevicePtr = QSharedPointer<WyvNetDevice>;

// The answer's record on a device, which it was heard on the LAN by.
void refresh(const DevicePtr &device, const WyvDevSrchUserData &record)
{
    device->setUserData(record);
    device->setLan(true);
}

DevicePtr makeDevice(const WyvDevSrchUserData &record)
{
    auto device = DevicePtr::create(WyvLanP2PCmdProto(record.cmdProtocol), record.channelNum, record.streamCount);
    refresh(device, record);
    return device;
}

// A replacement takes the old object's place in the search results and,
// for an added device, among the added devices.
void takePlace(const DevicePtr &device, const QString &sn, bool added)
{
    IPCHelper::removeDevice(DEV_LIST_SEARCHED, sn);
    IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, device);
    if (added) {
        IPCHelper::removeAddedDevice(sn);
        IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, device);
    }
    emit IPCEvent::Instance()->sig_deviceProtocolChanged(sn);
}

}  // namespace

IPCSearchWorker::DevicePtr IPCSearchWorker::replaceDevice(const DevicePtr &old, const WyvDevSrchUserData &record)
{
    const QString sn = searchrecord::serialOf(record);
    const QString address = searchrecord::addressOf(record);
    ischwk::warn(QStringLiteral("%1 protocol changed(%2)").arg(address).arg(record.netProtocolSet));
    DevicePtr device = makeDevice(record);
    device->setAlias(old->getAlias());
    device->setGroupName(old->getGroupName());
    device->setUserName(old->getUserName());
    device->setPassword(old->getPassword());
    device->setParam(address, 0);  // LAN answers carry no port: the protocol's own
    initNewDeviceLoginUserPassword(device);
    IPCHelper::addLostDevice(old);
    emit IPCEvent::Instance()->sig_sendCommand(CMD_DELETE_LOST_IPC, sn, QVariant(), QVariant());
    return device;
}

void IPCSearchWorker::applyAliasRule(const DevicePtr &device, const QString &address)
{
    const QString alias = device->getAlias();
    const bool addressAlias = QUIHelper::isIP(alias) && alias != address;
    if (addressAlias || (alias.isEmpty() && !address.isEmpty())) {
        device->setAlias(address);
        emit IPCEvent::Instance()->sig_deviceNameChanged(device->serialNumber(), address);
    }
}

void IPCSearchWorker::queryNewSearchedIpc(const QList<WyvDevSrchUserData> &records,
                                          QList<WyvDevSrchUserData> &newDevices)
{
    for (const WyvDevSrchUserData &record : records) {
        const QString sn = searchrecord::serialOf(record);
        const QString address = searchrecord::addressOf(record);
        const IPCHelper::DeviceHash searched = IPCHelper::getDeviceHash(DEV_LIST_SEARCHED);
        const DevicePtr found = searched.value(sn);

        if (!found) {
            if (const DevicePtr added = IPCHelper::getDevice(DEV_LIST_ADDED, sn)) {
                if (added->isProtocolSetChanged(record.netProtocolSet)) {
                    takePlace(replaceDevice(added, record), sn, true);
                } else {
                    refresh(added, record);
                    IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, added);
                }
                continue;
            }
            if (const DevicePtr manual = IPCHelper::getDevice(DEV_LIST_MANUAL, sn)) {
                refresh(manual, record);
                IPCHelper::removeDevice(DEV_LIST_MANUAL, sn);
                IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, manual);
                applyAliasRule(manual, address);
                continue;
            }
            const DevicePtr device = makeDevice(record);
            device->setAlias(address);
            initNewDeviceLoginUserPassword(device);
            IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, device);
            newDevices.append(record);
            applyAliasRule(device, address);
            continue;
        }

        if (found->isProtocolSetChanged(record.netProtocolSet)) {
            takePlace(replaceDevice(found, record), sn, !IPCHelper::getAddedDevice(sn).isNull());
        } else {
            refresh(found, record);
        }
        applyAliasRule(found, address);
    }
}

void IPCSearchWorker::initNewDeviceLoginUserPassword(const DevicePtr &device)
{
    if (!device) {
        ischwk::error(QStringLiteral("dev is null"));
        return;
    }
    QString user = AppData::DefaultUserName;
    QString password = AppData::defaultPassword();
    if (AppData::EnableFactoryTest.load() != 0 && device->getStreamProtocol() == TransTolvan) {
        user = AppData::factoryTestUserName();
        password = AppData::factoryTestPassword();
    }
    if (device->getUserName().isEmpty()) {
        device->setUserName(user);
    }
    if (device->getPassword().isEmpty()) {
        device->setPassword(password);
    }
}

void IPCSearchWorker::handleIPCFactoryTestMode()
{
    if (AppData::EnableFactoryTest.load() == 0) {
        return;
    }
    for (const DevicePtr &device : IPCHelper::getDevices(DEV_LIST_SEARCHED)) {
        if (!device) {
            ischwk::error(QStringLiteral("dev is null"));
            continue;
        }
        const WyvDevSrchUserData record = device->getUserData();
        if (record.factoryTestMode == 0) {
            emit IPCEvent::Instance()->sig_sendCommand(CMD_LAN_SET_FACTORY_TEST, searchrecord::serialOf(record), true,
                                                       QVariant());
        }
    }
}
