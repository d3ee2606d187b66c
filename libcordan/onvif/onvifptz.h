#pragma once
// OnvifPtz: pan, tilt and zoom of one camera, its presets and home position,
// through the PTZ service at the facade's ptzAddr. No state of its own; a
// camera without a PTZ address gets no request.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "onvif/onvifrecords.h"

class OnvifDevice;

class OnvifPtz : public QObject {
    Q_OBJECT
public:
    explicit OnvifPtz(OnvifDevice* device);

public slots:
    // type 1 absolute move to x, y, z; 2 relative move (a zoom when x and y
    // are 0); 3 continuous move (likewise); any other value stops pan and tilt.
    bool ptzControl(uchar type, const QString& profileToken, double x, double y, double z);
    // type 0 go to preset, 1 set (add) preset, 2 remove preset, 3 go home,
    // 4 set home; any other type sends nothing and gives false.
    bool ptzPreset(uchar type, const QString& profileToken, const QString& presetToken = QString(),
                   const QString& presetName = QString());
    QList<OnvifPresetInfo> getPresets(const QString& profileToken);

private:
    bool send(const QString& name, const QStringList& args, const QString& flag);

    OnvifDevice* device_;
};
