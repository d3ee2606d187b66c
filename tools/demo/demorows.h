#pragma once
// The three demo cameras as rows of the per-user database. The Drevik and
// Tolvan cameras are stored the way adding a camera by its address stores
// them: protocol, address, the default account and group, the serial number
// the camera reports. The ONVIF camera is stored by the client's own row
// writer from the record its discovery makes of the camera, so its row has
// the form the client's search gives every ONVIF camera (the service
// address cut to the serial number's field, protocol set 7). All three are
// live in the cells 0 to 2. Rows already there (by serial number) are left
// alone, so a second run adds none.
#include <QList>
#include <QString>

#include "db/configrecords.h"
#include "ipc/ipchelper.h"

class UserDBV2;

namespace demo {

struct DemoCamera {
    int protocol = 0;  // NetSdkProto: 0 Tolvan, 1 Drevik, 2 ONVIF
    QString serial;    // ONVIF: the device service address
    QString name;
    QString model;
    int protocolSet = 0;
    int cell = 0;
};

DbDevice demoRow(const DemoCamera& camera, const QString& group, const QString& user, const QString& password);

// The ONVIF camera as the client's search and its adding keep it.
IPCHelper::DevicePtr onvifDevice(const DemoCamera& camera, const QString& address, const QString& group,
                                 const QString& user, const QString& password);

// Adds the cameras that have no row yet to the database open in
// UserDBV2::Instance(), the one the client's row writer writes to; false,
// with `error` set, when it refuses a row or cannot be read. `added` counts
// the new rows.
bool storeCameras(const QList<DemoCamera>& cameras, const QString& address, const QString& user,
                  const QString& password, int& added, QString& error);

// The port of the ONVIF camera a former run stored on `address` (its serial
// number begins with its device service address), 0 when none.
int storedOnvifPort(UserDBV2& db, const QString& address);

}  // namespace demo
