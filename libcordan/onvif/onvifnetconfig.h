#pragma once
// The network configuration of one camera as the settings read and write it.
// Every field is text; a new record starts with the values below.
#include <QString>

#include "onvif/onvifdefaults.h"

struct OnvifNetConfig {
    QString name = QStringLiteral("eth0");  // interface name, sent back as its token
    QString hwAddress = QStringLiteral("ff:ff:ff:ff:ff:ff");
    QString hostName = QStringLiteral("xxx");
    QString dhcp = QStringLiteral("false");  // "true" or "false"
    QString ipAddress = QStringLiteral("192.168.0.100");
    QString subnetMask = QStringLiteral("255.255.255.0");
    QString gateway = QStringLiteral("192.168.0.1");
    QString dnsFromDhcp = QStringLiteral("false");
    QString dns = OnvifDefaults::dns();
};
