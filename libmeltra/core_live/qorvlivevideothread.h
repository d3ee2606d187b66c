#pragma once
// The live source of a cloud device (transport 8), whose frames the local
// agent brings; it names itself by the device's own debug title.
#include "core_live/devicelivethread.h"
#include "meltra_global.h"

class MELTRA_EXPORT QorvLiveVideoThread : public DeviceLiveThread {
    Q_OBJECT

public:
    explicit QorvLiveVideoThread(QObject* parent = nullptr);

    void beforeSaveMP4(AVPacket* packet) override;

public slots:
    void stop() override;
    void closeVideo() override;

private:
    static const Profile profile;
};
