#ifndef DEVADDINFO_H
#define DEVADDINFO_H

// What the add overlay hands the device manager page. The default device
// account's password never passes through a widget: an untouched password
// field sends defaultAccount instead, resolved from the settings when the
// page gives the device its account.

#include <QMetaType>
#include <QString>

struct DevAddInfo {
    QString group;
    QString name;
    QString ip;
    QString type;
    QString userName;
    QString password;  // empty when defaultAccount
    bool defaultAccount = false;

    // The password to give the device.
    QString resolvedPassword() const;
};

Q_DECLARE_METATYPE(DevAddInfo)

#endif  // DEVADDINFO_H
