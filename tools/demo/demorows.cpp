#include "demorows.h"

#include <QSet>
#include <QUrl>

#include "db/userdbv2.h"

namespace demo {

namespace {

constexpr int kProtoOnvif = 2;

}  // namespace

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
    op.InPreview = true;
    op.PreviewStreamType = 0;
    op.PreviewWindowId = camera.cell;
    return row;
}

bool storeCameras(UserDBV2& db, const QList<DemoCamera>& cameras, const QString& user, const QString& password,
                  int& added, QString& error) {
    added = 0;
    QList<DbDevice> devices;
    QList<GroupPara> groups;
    if (!db.getDevices(devices) || !db.getGroups(groups) || groups.isEmpty()) {
        error = QStringLiteral("the user database cannot be read");
        return false;
    }
    QSet<QString> stored;
    for (const DbDevice& device : devices) stored.insert(device.basic.SN);
    for (const DemoCamera& camera : cameras) {
        if (stored.contains(camera.serial)) continue;
        if (!db.addDevice(demoRow(camera, groups.first().name, user, password))) {
            error = QStringLiteral("the user database refused the camera %1").arg(camera.serial);
            return false;
        }
        ++added;
    }
    return true;
}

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
