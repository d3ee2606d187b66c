#pragma once
// OnvifBase: the queries of a camera's facade: capabilities, services,
// device information, media profiles and the stream address. It has no
// state of its own; results land in the facade's members, which change only
// after a reply passed the facade's check and parsed.
#include <QList>
#include <QObject>
#include <QString>

#include "onvif/onvifrecords.h"

class OnvifDevice;

class OnvifBase : public QObject {
    Q_OBJECT
public:
    explicit OnvifBase(OnvifDevice* device);

public slots:
    bool getDeviceInfo(OnvifDeviceInfo& deviceInfo);
    bool getServices();
    bool getCapabilities();
    QList<OnvifProfileInfo> getProfiles();
    QString getStreamUri(const QString& profileToken);

private:
    OnvifDevice* device_;
};
