#pragma once
// The value records of the ONVIF client: what a probe match, a reply or an
// event turns into. Plain copyable values; texts start empty, numbers 0.
#include <QList>
#include <QMetaType>
#include <QString>

#include "core_base/cordan_global.h"

// One ONVIF device; discovery fills the first five fields, the device
// information reply the rest.
struct CORDAN_EXPORT OnvifDeviceInfo {
    QString onvifAddr;  // device service address
    QString ip;         // IPv4 address in onvifAddr
    QString name;
    QString location;
    QString hardware;
    QString manufacturer;
    QString model;
    QString firmwareVersion;
    QString serialNumber;
    QString hardwareId;
};

// Addresses of a camera's services.
struct OnvifServiceAddrs {
    QString device;
    QString media;
    QString media2;
    QString imaging;
    QString events;
    QString analytics;
    QString ptz;
};

// One media profile; the three limit pairs are pan, tilt and zoom.
struct OnvifProfileInfo {
    QString token;
    QString name;
    QString fixed;
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
    double yMax = 0;
    double zMin = 0;
    double zMax = 0;
};

// One PTZ preset with its pan, tilt and zoom position.
struct OnvifPresetInfo {
    QString token;
    QString name;
    double x = 0;
    double y = 0;
    double z = 0;
};

struct OnvifVideoSource {
    QString token;
    double framerate = 0;
    int width = 0;
    int height = 0;
    double brightness = 0;
    double colorSaturation = 0;
    double contrast = 0;
    double sharpness = 0;
};

// Current value, minimum and maximum of four picture settings; the caller
// initialises it.
struct OnvifImageSetting {
    double brightness = 0;
    double brightnessMin = 0;
    double brightnessMax = 0;
    double colorSaturation = 0;
    double colorSaturationMin = 0;
    double colorSaturationMax = 0;
    double contrast = 0;
    double contrastMin = 0;
    double contrastMax = 0;
    double sharpness = 0;
    double sharpnessMin = 0;
    double sharpnessMax = 0;
};

// One event notification.
struct OnvifEventInfo {
    QString terminationTime;
    QString sourceName;
    QString sourceValue;
    QString dataName;
    QString dataValue;
};

// The account and device service address of one camera, as the worker
// hands it to the camera's facade.
struct OnvifDeviceData {
    QString userName;
    QString userPwd;
    QString onvifAddr;
};

Q_DECLARE_METATYPE(OnvifDeviceInfo)
Q_DECLARE_METATYPE(OnvifEventInfo)
Q_DECLARE_METATYPE(OnvifDeviceData)
