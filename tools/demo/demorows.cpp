/*
 * Turns demo cameras into device rows and adds those that the user database does not hold yet.
 * storeCameras reads devices and groups once, then takes one of two ways per camera: the ONVIF
 * protocol goes through onvifDevice and IPCHelper's writer, other protocols through demoRow and
 * UserDBV2::addDevice. Both ways compare serial numbers with the set read at the start.
 * IPCHelper's cache has to be filled before its writer is used. storedOnvifPort works in the other
 * direction and gets a port back out of a stored serial number.
 */
#include "demorows.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

#include "core_facade/wyvnetdevice.h"
#include "db/userdbv2.h"
#include "onvif/onvifsearchrecord.h"

namespace demo {

namespace {

constexpr int kProtoOnvif = 2;

QSet<QString> storedSerials(const QList<DbDevice>& devices) {
    QSet<QString> serials;
    for (const DbDevice& device : devices) serials.insert(device.basic.SN);
    return serials;
}

}  // namespace

// The addresses are fixed to loopback, unlike in onvifDevice, which is given one. Rows made here
// differ by what the camera supplies, above all the serial number and the protocol.
DbDevice demoRow(const DemoCamera& camera, const QString& group, const QString& user, const QString& password) {
    DbDevice row;
    DeviceBasic& basic = row.basic;
    basic.DeviceName = camera.name;
    basic.IPAddress = QStringLiteral("127.0.0.1");
    basic.NetMask = QStringLiteral("255.0.0.0");
    basic.Gateway = QStringLiteral("127.0.0.1");
    basic.DNS = QStringLiteral("127.0.0.1");
    basic.Type = QStringLiteral("IPC");
    basic.DeviceGroup = group;
    basic.Model = camera.model;
    basic.ModelFixed = camera.model;
    basic.SN = camera.serial;
    basic.UserName = user;
    basic.Password = password;
    DeviceAdvanced& advanced = row.advanced;
    advanced.ProtocolSet = camera.protocolSet;
    advanced.MIRVPVersion = 65537;
    advanced.ChannelCount = 1;
    advanced.StreamCount = 2;
    advanced.NetSdkProto = camera.protocol;
    DeviceOpState& op = row.opState;
    // Preview on and a window number belong together: the camera's cell decides where it is shown.
    op.InPreview = true;
    op.PreviewStreamType = 0;
    op.PreviewWindowId = camera.cell;
    return row;
}

IPCHelper::DevicePtr onvifDevice(const DemoCamera& camera, const QString& address, const QString& group,
                                 const QString& user, const QString& password) {
    OnvifDeviceInfo info;
    info.onvifAddr = camera.serial;
    info.ip = address;
    info.serialNumber = camera.serial;  // as the discovery manager passes a camera on
    const WyvDevSrchUserData record = onvifSearchRecord(info);
    // The device's protocol, channel count and stream count come from the search record, so the
    // record has to be made first.
    auto device = IPCHelper::DevicePtr::create(WyvLanP2PCmdProto(record.cmdProtocol), record.channelNum,
                                               record.streamCount);
    device->setUserData(record);
    device->setLan(true);
    device->setAlias(camera.name);
    device->setUserName(user);
    device->setPassword(password);
    device->setGroupName(group);
    device->setParam(address, 0);
    return device;
}

// Nothing is undone on failure: cameras added before the refused one stay stored and counted in
// `added`, and a later call skips them by serial number.
bool storeCameras(const QList<DemoCamera>& cameras, const QString& address, const QString& user,
                  const QString& password, int& added, QString& error) {
    added = 0;
    UserDBV2& db = *UserDBV2::Instance();
    QList<DbDevice> devices;
    QList<GroupPara> groups;
    // An empty group list is treated like a failed read, because first() needs an element and
    // every row needs a group name.
    if (!db.getDevices(devices) || !db.getGroups(groups) || groups.isEmpty()) {
        error = QStringLiteral("the user database cannot be read");
        return false;
    }
    const QString group = groups.first().name;
    // Fills the row writer's cache, by which it skips rows already there.
    IPCHelper::getDbDevices();
    const QSet<QString> stored = storedSerials(devices);
    for (const DemoCamera& camera : cameras) {
        if (camera.protocol != kProtoOnvif) {
            if (stored.contains(camera.serial)) continue;
            if (!db.addDevice(demoRow(camera, group, user, password))) {
                error = QStringLiteral("the user database refused the camera %1").arg(camera.serial);
                return false;
            }
            ++added;
            continue;
        }
        const IPCHelper::DevicePtr device = onvifDevice(camera, address, group, user, password);
        // The comparison uses the device's own serial number, since the record may have shortened
        // the service address. Comparing camera.serial could miss a row stored in the shortened
        // form.
        const QString serial = device->serialNumber();
        if (stored.contains(serial)) continue;
        IPCHelper::addDeviceToDb(device);
        // The preview state is set by serial number, so the row has to be added first.
        IPCHelper::setDevicePreviewInDb(serial, true, camera.cell);
        // The writer reports nothing: the row read back tells.
        QList<DbDevice> now;
        // Serial number, preview flag and window are checked together, which covers both writer
        // calls above. A failed read counts as not kept.
        const bool kept = db.getDevices(now) && std::any_of(now.cbegin(), now.cend(), [&](const DbDevice& row) {
                              return row.basic.SN == serial && row.opState.InPreview &&
                                     row.opState.PreviewWindowId == camera.cell;
                          });
        if (!kept) {
            error = QStringLiteral("the user database refused the camera %1").arg(serial);
            return false;
        }
        ++added;
    }
    return true;
}

// The serial number is parsed as a URL, and the first ONVIF row whose host equals the address
// wins. QUrl::port() gives -1 when the URL names no port, so such a row is passed over. An
// unreadable database also gives 0.
int storedOnvifPort(UserDBV2& db, const QString& address) {
    QList<DbDevice> devices;
    if (!db.getDevices(devices)) return 0;
    for (const DbDevice& device : devices) {
        const QUrl url(device.basic.SN);
        if (device.advanced.NetSdkProto == kProtoOnvif && url.host() == address && url.port() > 0) {
            return url.port();
        }
    }
    return 0;
}

}  // namespace demo
