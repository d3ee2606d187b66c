#pragma once
// OnvifOther: device management of one camera that is not about its media:
// reboot and reset, zero-configuration, NTP, host name, gateway, DNS,
// interface and protocols, the whole network configuration as one record,
// the system date and time, and writing the picture settings.
//
// Readings come back as "key:value" entries joined with two spaces; settings
// give true when the camera answered with the operation's response element.
// Every request waits up to 2000 ms.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "onvif/onvifnetconfig.h"
#include "onvif/onvifrecords.h"

class OnvifDevice;

class OnvifOther : public QObject {
    Q_OBJECT
public:
    explicit OnvifOther(OnvifDevice* device);

    // Dotted mask of a prefix length, and the prefix length of a dotted mask
    // (-1 when it is not four numbers of 0 to 255).
    static QString prefixToMask(int prefixLength);
    static int maskToPrefix(const QString& mask);

public slots:
    QString systemReboot();
    QString hardReset();
    QString getZeroConfig();
    QString getNtp();
    bool setNtp(const QString& ntp, bool isIp = false);
    QString getHostName();
    bool setHostName(const QString& hostname);
    QString getGateway();
    bool setGateway(const QString& gateway);
    QString getDns();
    bool setDns(const QString& dns, const QString& dhcp);
    OnvifNetConfig getInterface();
    bool setInterface(const OnvifNetConfig& netConfig);
    QString getProtocol();
    bool setProtocol();
    OnvifNetConfig getNetConfig();
    bool setNetConfig(const OnvifNetConfig& netConfig);
    // The camera's time in its own zone: "yyyy-MM-dd hh:mm:ss <zone>"; the
    // reading itself when it lacks a field or the zone is not understood.
    QString getDateTime();
    // Writes `datetime` (UTC) as the camera's time, with the camera's zone;
    // with ntp only the zone and the NTP mode.
    bool setDateTime(const QDateTime& datetime, bool ntp = false);
    bool setImageSetting(const QString& videoSource, const OnvifImageSetting& imageSetting);

    // The one request routine: posts `operation` (an empty element of that
    // name with operationElement, else a body as it stands), looks up each
    // "|"-separated key (by tag when exactTags) and returns the entries.
    QString requestValues(const QString& operation, const QString& keys, const QString& flag,
                          bool operationElement, bool exactTags);

private:
    struct Exchange {
        bool parsed = false;  // a reply came and is well-formed
        QByteArray body;
        QString reading;
    };
    Exchange exchange(const QString& operation, const QString& keys, const QString& flag, bool operationElement,
                      bool exactTags);
    // A setting: `lines` with the values filled in (escaped) as the body;
    // true when the reply holds the element `response`.
    bool applySetting(const QStringList& lines, const QStringList& values, const QString& response,
                      const QString& flag);

    OnvifDevice* device_;
};
