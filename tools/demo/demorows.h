#pragma once
// The three demo cameras as rows of the per-user database, stored the way
// adding a camera by its address stores it: protocol, address, the default
// account and group, the serial number the camera reports, and live in the
// cells 0 to 2. Rows already there (by serial number) are left alone, so a
// second run adds none.
#include <QList>
#include <QString>

#include "db/configrecords.h"

class UserDBV2;

namespace demo {

struct DemoCamera {
    int protocol = 0;  // NetSdkProto: 0 Tolvan, 1 Drevik, 2 ONVIF
    QString serial;
    QString name;
    QString model;
    int protocolSet = 0;
    int cell = 0;
};

DbDevice demoRow(const DemoCamera& camera, const QString& group, const QString& user, const QString& password);

// Adds the cameras that have no row yet to the open database; false, with
// `error` set, when it refuses a row or cannot be read. `added` counts the
// new rows.
bool storeCameras(UserDBV2& db, const QList<DemoCamera>& cameras, const QString& user, const QString& password,
                  int& added, QString& error);

// The port of the ONVIF camera a former run stored on `address` (its serial
// number is its device service address), 0 when none.
int storedOnvifPort(UserDBV2& db, const QString& address);

}  // namespace demo
