#pragma once
// OnvifVideo: a camera's video sources (media service) and its four picture
// values with their ranges (imaging service). No state of its own: it reads
// the facade's addresses and account. Writing the picture values belongs to
// OnvifOther; setImageSetting here sends nothing and returns false.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "onvif/onvifrecords.h"

class OnvifDevice;

class OnvifVideo : public QObject {
    Q_OBJECT
public:
    explicit OnvifVideo(OnvifDevice* device);

public slots:
    QList<OnvifVideoSource> getVideoSources();
    // Fill the four minima and maxima, or the four values; a failed request
    // leaves the record as it was.
    void getImageOption(const QString& videoSource, OnvifImageSetting& imageSetting);
    void getImageSetting(const QString& videoSource, OnvifImageSetting& imageSetting);
    bool setImageSetting(const QString& videoSource, const OnvifImageSetting& imageSetting);

private:
    // Posts the template to `address` and gives the parsed reply to `apply`;
    // false when nothing usable came back.
    template <class Apply>
    bool request(const QString& address, const QString& name, const QStringList& args, const QString& flag,
                 Apply apply);

    OnvifDevice* device_;
};
