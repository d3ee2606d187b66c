#pragma once
// The live source of a Drevik device (transport 4). It also keeps the
// device's stored codec parameters in step with every packet, so that
// recording sees a change of size or sound at the next key frame.
#include "core_live/devicelivethread.h"
#include "meltra_global.h"

class MELTRA_EXPORT DrevikLiveThread : public DeviceLiveThread {
    Q_OBJECT

public:
    explicit DrevikLiveThread(QObject* parent = nullptr);

    void beforeSaveMP4(AVPacket* packet) override;
    void updateAVCodec(const WyvFrameHeader& header);
    void updateDeviceAVCodec(WyvVideoEncPara& video, WyvAudioEncPara& audio);

public slots:
    void stop() override;
    void closeVideo() override;

private:
    static const Profile profile;
};
